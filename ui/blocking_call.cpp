// A queue of work for one thread, under a lock of ours, with a bare wake-up through Qt.
#include "ui/blocking_call.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <condition_variable>

namespace tcs::ui {

namespace {

// The wake-up's type. The event carries nothing of ours and is read only by Qt, which hands it
// to customEvent: everything the work needs is in the queue.
const QEvent::Type kWakeUp = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

// Shared by the waiting caller and the entry, so that either may be the last to let go of it.
struct CallInbox::Handover {
  std::mutex mutex;
  std::condition_variable signal;
  bool done = false;

  void Finish() {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    signal.notify_one();
  }
};

CallInbox::CallInbox(QObject* parent) : QObject(parent) {}

CallInbox::~CallInbox() {
  // Qt drops the wake-ups still posted to this object; the work they stood for is dropped here.
  std::deque<Entry> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(queue_);
  }
  for (Entry& entry : dropped) {
    if (entry.handover) entry.handover->Finish();
  }
}

void CallInbox::Call(const std::function<void()>& work) {
  if (QThread::currentThread() == thread()) {
    work();
    return;
  }
  const auto handover = std::make_shared<Handover>();
  // The caller waits below, so the work may be referred to rather than copied.
  Push(Entry{[&work] { work(); }, handover});
  std::unique_lock<std::mutex> lock(handover->mutex);
  handover->signal.wait(lock, [&handover] { return handover->done; });
}

void CallInbox::Post(std::function<void()> work) { Push(Entry{std::move(work), nullptr}); }

void CallInbox::Push(Entry entry) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(entry));
  }
  QCoreApplication::postEvent(this, new QEvent(kWakeUp));
}

void CallInbox::customEvent(QEvent*) {
  // Only wake-ups come here (the event is not read: it is Qt's). A wake-up may find its work
  // taken already by an earlier one, or by one handled while earlier work let events through.
  Drain();
}

void CallInbox::Drain() {
  for (;;) {
    Entry entry;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) return;
      entry = std::move(queue_.front());
      queue_.pop_front();
    }
    entry.work();
    // Freed here, on this thread, before the caller goes on: the caller's closure is its own.
    entry.work = nullptr;
    if (entry.handover) entry.handover->Finish();
  }
}

}  // namespace tcs::ui
