// The owner of the acquisition thread: one at a time, joined and freed by the owner.
#include "acquisition/acquisition_owner.h"

#include <utility>


namespace tcs {

AcquisitionOwner::AcquisitionOwner(AcquisitionView* view, Bench& bench,
                                   std::function<void()> on_finished)
    : view_(view), bench_(bench), on_finished_(std::move(on_finished)) {}

AcquisitionOwner::~AcquisitionOwner() {
  if (thread_ && thread_->Started() && !thread_->Ended()) {
    bench_.Acquisition().RequestStop();
  }
  thread_.reset();
}

TsmThread_gz* AcquisitionOwner::Create() {
  if (!Reap()) return nullptr;
  thread_ = std::make_unique<TsmThread_gz>(view_, bench_);
  return thread_.get();
}

bool AcquisitionOwner::Resume() { return thread_ && thread_->Resume(on_finished_); }

bool AcquisitionOwner::Reap() {
  if (!thread_) return true;
  if (thread_->Started() && !thread_->Ended()) return false;
  thread_->Join();
  thread_.reset();
  return true;
}

}  // namespace tcs
