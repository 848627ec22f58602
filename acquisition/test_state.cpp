// The shared test state flags, the stop signal and the configuration cache.
#include "acquisition/test_state.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "store/database.h"

namespace tcs {

// Set by RequestStop under StopMutex, or stored directly; WaitForStopRequest sees a direct store
// within one 5 ms slice.
std::atomic<bool> StopRequested{false};
std::atomic<int> TestRunning{0};
std::atomic<int> TestCycle{1};
std::atomic<TsmThread_gz*> AcquisitionThread{nullptr};
std::atomic<int> ModuleCount{0};
std::atomic<int> PointCount{0};

namespace {

// Function-local statics are built on first use, so no namespace-scope initialisation order
// matters.
std::mutex& TypesMutex() {
  static std::mutex mutex;
  return mutex;
}

// Precondition: m is 1..kMaxModules, because the slot is types[m - 1]. The public callers check
// the range first, or loop only over that range.
std::string& TypeSlot(int m) {
  static std::string types[kMaxModules];
  return types[m - 1];
}

std::mutex& StopMutex() {
  static std::mutex mutex;
  return mutex;
}

std::condition_variable& StopSignal() {
  static std::condition_variable signal;
  return signal;
}

}  // namespace

std::string ModuleType(int m) {
  if (m < 1 || m > kMaxModules) return "";
  std::lock_guard<std::mutex> lock(TypesMutex());
  return TypeSlot(m);
}

void SetModuleType(int m, const std::string& letter) {
  if (m < 1 || m > kMaxModules) return;
  std::lock_guard<std::mutex> lock(TypesMutex());
  TypeSlot(m) = letter;
}

std::array<std::string, 8> ModuleTypes() {
  std::array<std::string, 8> types;
  std::lock_guard<std::mutex> lock(TypesMutex());
  for (int m = 1; m <= kMaxModules; ++m) types[m - 1] = TypeSlot(m);
  return types;
}

// The flag is stored under StopMutex so that a waiter cannot test it, miss the store, and then
// sleep through the notify.
void RequestStop() {
  {
    std::lock_guard<std::mutex> lock(StopMutex());
    StopRequested = true;
  }
  StopSignal().notify_all();
}

// Returns true as soon as StopRequested is seen, even with ms 0, because the flag is tested before
// the deadline. A negative ms counts as 0. With ms 12 and no stop, the waits run about 5, 5 and 2
// ms, then it returns false.
bool WaitForStopRequest(int ms) {
  using Clock = std::chrono::steady_clock;
  // Slices keep a plain store to StopRequested (without RequestStop) from going unseen.
  constexpr auto kSlice = std::chrono::milliseconds(5);
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
  std::unique_lock<std::mutex> lock(StopMutex());
  while (!StopRequested) {
    const auto now = Clock::now();
    if (now >= deadline) return false;
    StopSignal().wait_until(lock, std::min(deadline, now + kSlice));
  }
  return true;
}

// A query that opens but returns no row gives 0 modules, PointCount 0 and eight empty letters.
// Only a failed OpenQuery leaves the cache untouched.
bool LoadConfigCache() {
  ResultSet rs;
  if (!OpenQuery("select  * from config ", rs)) return false;
  const bool has_row = !rs.Eof();
  ModuleCount = has_row ? static_cast<int>(rs.AsInt("modecnt")) : 0;
  PointCount = has_row ? static_cast<int>(rs.AsInt("pointcnt")) : 0;
  for (int m = 1; m <= kMaxModules; ++m) {
    // The columns are read as "mode1type" through "mode8type".
    SetModuleType(m, has_row ? rs.AsString("mode" + std::to_string(m) + "type") : "");
  }
  rs.Close();
  return true;
}

// Plain stores with no lock: RequestStop's waiters are not woken. The letters still go through
// SetModuleType, so they change under TypesMutex.
void ResetTestStateForTest() {
  StopRequested = false;
  TestRunning = 0;
  TestCycle = 1;
  AcquisitionThread = nullptr;
  ModuleCount = 0;
  PointCount = 0;
  for (int m = 1; m <= kMaxModules; ++m) SetModuleType(m, "");
}

}  // namespace tcs
