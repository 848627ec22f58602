// Milliseconds on the steady clock: for durations and deadlines, never for times of day.
#pragma once

#include <chrono>
#include <cstdint>

namespace tcs {

inline int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace tcs
