// A thread with one owner that joins it.
#include "support/owned_thread.h"

#include <utility>

namespace tcs {

OwnedThread::~OwnedThread() { Join(); }

bool OwnedThread::Start(std::function<void()> work, std::function<void()> on_finished) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A finished but unjoined thread also refuses, since assigning over a joinable std::thread would
  // call std::terminate.
  if (thread_.joinable()) return false;
  running_ = true;
  thread_ = std::thread([this, work = std::move(work), on_finished = std::move(on_finished)] {
    work();
    if (on_finished) on_finished();
    // Cleared only after on_finished returns, so an owner told from on_finished still sees
    // Running() as true.
    running_ = false;
  });
  return true;
}

bool OwnedThread::Joinable() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return thread_.joinable();
}

void OwnedThread::Join() {
  std::thread finished;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) return;
    // The thread is taken out under the lock and joined outside it, so other callers are not
    // blocked for the wait, and a concurrent Join finds nothing left and returns.
    finished = std::move(thread_);
  }
  finished.join();
}

}  // namespace tcs
