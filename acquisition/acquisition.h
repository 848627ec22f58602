// TsmThread_gz: the acquisition thread that runs a test (connect, then one measurement per
// interval, shown through an AcquisitionView and stored in newdata).
#pragma once

#include <atomic>
#include <functional>

#include "acquisition/acquisition_view.h"
#include "acquisition/bench.h"
#include "link/serial_link.h"
#include "support/owned_thread.h"

namespace tcs {

class TsmThread_gz {
 public:
  // Created suspended. The view and the bench must outlive the thread, which stores through
  // the bench's database.
  TsmThread_gz(AcquisitionView* view, Bench& bench);
  // Joins the thread: its owner has asked it to stop and let its last view changes through.
  ~TsmThread_gz();
  TsmThread_gz(const TsmThread_gz&) = delete;
  TsmThread_gz& operator=(const TsmThread_gz&) = delete;

  std::atomic<int> IntervalMs{1000};

  // Starts Execute on its own thread, once; false when it was started before. When Execute
  // returns, the thread ends the test in this order: the bench's running flag 0, the port closed,
  // btn6 enabled and lbl2 emptied, Ended() true, and last on_finished, on the thread itself.
  bool Resume(std::function<void()> on_finished = {});
  bool Started() const { return started_.load(); }
  // True once the test has ended: what is left of the thread is on_finished.
  bool Ended() const { return ended_.load(); }
  // Waits for the thread; returns at once when it never started or was joined before.
  void Join() { thread_.Join(); }

 private:
  void Run();
  void Finish();

  AcquisitionView* view_;
  Bench& bench_;
  PortHandle port_ = kInvalidPort;
  std::atomic<bool> started_{false};
  std::atomic<bool> ended_{false};
  OwnedThread thread_;  // last: joined before the rest goes
};

}  // namespace tcs
