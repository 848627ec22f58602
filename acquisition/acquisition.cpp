// The acquisition thread object: runs the test on an owned thread and ends it in order.
#include "acquisition/acquisition.h"

#include <exception>
#include <utility>

#include "acquisition/acquisition_run.h"
#include "support/log.h"
#include "support/log_names.h"

namespace tcs {

TsmThread_gz::TsmThread_gz(AcquisitionView* view, Bench& bench) : view_(view), bench_(bench) {}

TsmThread_gz::~TsmThread_gz() { thread_.Join(); }

bool TsmThread_gz::Resume(std::function<void()> on_finished) {
  if (started_.exchange(true)) return false;
  return thread_.Start([this] { Run(); }, std::move(on_finished));
}

void TsmThread_gz::Run() {
  try {
    AcquisitionRun run(view_, bench_, &IntervalMs, &port_);
    run.Execute();
  } catch (const std::exception& e) {
    // Nothing inside is expected to throw; if it does, the test ends as after a failure.
    WriteLog(std::string("acquisition ended: ") + e.what(), kErrorLog);
  }
  bench_.Acquisition().running = 0;
  Finish();
  ended_ = true;
}

void TsmThread_gz::Finish() {
  ClosePort(port_);
  try {
    view_->Apply({StartEnabled{}, StatusText{""}});
  } catch (const std::exception& e) {
    WriteLog(std::string("acquisition end not shown: ") + e.what(), kErrorLog);
  }
}

}  // namespace tcs
