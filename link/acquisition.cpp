// The acquisition thread object: starts the run on a detached thread and destroys itself after.
#include "link/acquisition.h"

#include <exception>

#include "link/acquisition_run.h"
#include "live/test_state.h"
#include "support/log.h"

namespace tcs {

TsmThread_gz::TsmThread_gz(AcquisitionView* view) : view_(view) {}

void TsmThread_gz::Resume() {
  if (thread_.joinable() || started_) return;
  started_ = true;
  thread_ = std::thread(&TsmThread_gz::Run, this);
  thread_.detach();
}

void TsmThread_gz::Run() {
  try {
    AcquisitionRun run(view_, &IntervalMs, &port_);
    run.Execute();
  } catch (const std::exception& e) {
    // Nothing inside is expected to throw; if it does, the test ends as after a failure.
    WriteLog(std::string("acquisition ended: ") + e.what(), "except");
  }
  TestRunning = 0;
  delete this;
  // Last of all: the main window waits for this when it closes.
  AcquisitionThread = nullptr;
}

TsmThread_gz::~TsmThread_gz() {
  ClosePort(port_);
  try {
    view_->Apply({ViewChange{ViewChange::kStartEnabled, 1, 0, ""},
                  ViewChange{ViewChange::kStatusLabel, 0, 0, ""}});
  } catch (const std::exception& e) {
    WriteLog(std::string("acquisition end not shown: ") + e.what(), "except");
  }
}

}  // namespace tcs
