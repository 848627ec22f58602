// A blocking call onto another thread with a wait of our own.
#include "ui/blocking_call.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tcs::ui {

namespace {

// Shared by the caller and the queued call, so that either may be the last to let go of it.
struct Handover {
  std::mutex mutex;
  std::condition_variable signal;
  bool done = false;

  void Finish() {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    signal.notify_one();
  }
};

// Lets the caller go when the queued call is destroyed without having run (dropped with its
// target); a call that ran has let it go already.
struct Release {
  std::shared_ptr<Handover> handover;
  ~Release() { handover->Finish(); }
};

}  // namespace

void BlockingCall(QObject* target, const std::function<void()>& work) {
  if (QThread::currentThread() == target->thread()) {
    work();
    return;
  }
  const auto handover = std::make_shared<Handover>();
  std::shared_ptr<Release> release(new Release{handover});
  QMetaObject::invokeMethod(
      target,
      [&work, release = std::move(release)] {
        work();
        // Here, on the target's thread: Qt may free the call object on either thread later.
        release->handover->Finish();
      },
      Qt::QueuedConnection);
  std::unique_lock<std::mutex> lock(handover->mutex);
  handover->signal.wait(lock, [&handover] { return handover->done; });
}

}  // namespace tcs::ui
