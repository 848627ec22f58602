// The acquisition's state flags, the stop signal and the configuration cache.
#include "acquisition/acquisition_state.h"

#include <algorithm>
#include <chrono>

namespace tcs {

void AcquisitionState::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(stop_mutex_);
    stop_requested = true;
  }
  stop_signal_.notify_all();
}

bool AcquisitionState::WaitForStopRequest(int ms) {
  using Steady = std::chrono::steady_clock;
  // Slices keep a plain store to stop_requested (without RequestStop) from going unseen.
  constexpr auto kSlice = std::chrono::milliseconds(5);
  const auto deadline = Steady::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
  std::unique_lock<std::mutex> lock(stop_mutex_);
  while (!stop_requested) {
    const auto now = Steady::now();
    if (now >= deadline) return false;
    stop_signal_.wait_until(lock, std::min(deadline, now + kSlice));
  }
  return true;
}

}  // namespace tcs
