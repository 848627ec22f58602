// A thread with one owner that joins it: started once, told when its work has finished, and
// joined by the owner (at the latest when the owner is destroyed). Nothing is detached.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace tcs {

class OwnedThread {
 public:
  OwnedThread() = default;
  // Joins the thread when it still runs: the owner must have asked it to stop first.
  ~OwnedThread();
  OwnedThread(const OwnedThread&) = delete;
  OwnedThread& operator=(const OwnedThread&) = delete;

  // Runs work on a new thread, then on_finished on that same thread as its very last step
  // (the owner typically posts from there to its own thread, then calls Join). False when a
  // thread from an earlier Start has not been joined yet.
  bool Start(std::function<void()> work, std::function<void()> on_finished = {});

  // True from Start until the work and on_finished have returned.
  bool Running() const { return running_.load(); }
  // True while a thread exists that Join has not collected (running or finished).
  bool Joinable() const;
  // Waits for the thread to end; returns at once when there is none. Never call it from the
  // thread itself.
  void Join();

 private:
  mutable std::mutex mutex_;
  std::thread thread_;
  std::atomic<bool> running_{false};
};

}  // namespace tcs
