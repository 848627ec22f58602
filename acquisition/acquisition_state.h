// What one bench's acquisition shares with its window and its menu operations: the test state
// flags, the stop request with its wake-up, and the configuration cache (a copy of the config
// row).
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "store/config_cache.h"

namespace tcs {

class AcquisitionState {
 public:
  std::atomic<bool> stop_requested{false};  // set by stop and by closing the window
  std::atomic<int> running{0};              // 0 idle, 1 a test is running
  std::atomic<int> cycle{1};                // next cycle, 1-based; its data-table row
  ConfigCache config;

  // stop_requested := true, and wakes the acquisition thread while it waits for its next cycle.
  // (A plain store to stop_requested is seen too, within a few milliseconds.)
  void RequestStop();
  // Waits up to ms milliseconds or until stop_requested is set; true when it is set.
  bool WaitForStopRequest(int ms);

 private:
  std::mutex stop_mutex_;
  std::condition_variable stop_signal_;
};

}  // namespace tcs
