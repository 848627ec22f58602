// Hands work from other threads to the thread of a QObject, ordered so that ThreadSanitizer sees
// the order too.
#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tcs::ui {

// Takes work from any thread and runs it on the thread it lives on, in the order it was handed
// in. Qt's queued calls carry their closure through Qt's event queue, whose lock ThreadSanitizer
// cannot see (Qt is not built with it): it would report the closure, written by one thread and
// read by the other, as a race. Here the work goes through a queue under a mutex of ours, and
// only a bare wake-up (an event with no data of ours) goes through Qt; the receiving thread
// takes the work out under the same mutex, so the order is visible.
//
// Create it on the thread that is to run the work, typically as a member or child of the object
// the work belongs to. Whoever hands work in must be done with it before it is destroyed (the
// owner joins its workers first); work still queued then is dropped, and a caller that waits
// for dropped work is let go.
class CallInbox : public QObject {
 public:
  explicit CallInbox(QObject* parent = nullptr);
  ~CallInbox() override;
  CallInbox(const CallInbox&) = delete;
  CallInbox& operator=(const CallInbox&) = delete;

  // Runs work at once when called on the inbox's thread; otherwise queues it there and waits
  // until it has run (or has been dropped).
  void Call(const std::function<void()>& work);
  // Queues work for the inbox's thread and returns at once (on that thread too: the work runs
  // later, from its event loop).
  void Post(std::function<void()> work);

 protected:
  void customEvent(QEvent* event) override;

 private:
  struct Handover;
  struct Entry {
    std::function<void()> work;
    std::shared_ptr<Handover> handover;  // the waiting caller of Call; null for Post
  };
  void Push(Entry entry);
  // Runs what is queued, one entry at a time, taking each out under the mutex.
  void Drain();

  std::mutex mutex_;
  std::deque<Entry> queue_;
};

// The blocking call through an inbox: the same as inbox.Call(work).
inline void BlockingCall(CallInbox& inbox, const std::function<void()>& work) { inbox.Call(work); }

}  // namespace tcs::ui
