// TsmThread_gz: the acquisition thread that runs a test (connect, then one measurement per
// interval, shown through an AcquisitionView and stored in newdata).
#pragma once

#include <atomic>
#include <thread>

#include "link/acquisition_view.h"
#include "link/serial_link.h"

namespace tcs {

class TsmThread_gz {
 public:
  // Created suspended. The view must outlive the thread.
  explicit TsmThread_gz(AcquisitionView* view);
  TsmThread_gz(const TsmThread_gz&) = delete;
  TsmThread_gz& operator=(const TsmThread_gz&) = delete;

  std::atomic<int> IntervalMs{1000};

  // Starts Execute on its own thread. The object deletes itself when Execute returns: the
  // port is closed, btn6 enabled and lbl2 emptied, and AcquisitionThread cleared last.
  void Resume();

 private:
  ~TsmThread_gz();
  void Run();
  AcquisitionView* view_;
  std::thread thread_;
  bool started_ = false;
  PortHandle port_ = kInvalidPort;  // closed when the object is destroyed
};

}  // namespace tcs
