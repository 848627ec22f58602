// One long operation at a time on an owned worker thread.
#include "ui/long_operation.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTimer>
#include <exception>

#include "support/log_names.h"
#include "support/status_requests.h"
#include "support/log.h"

namespace tcs::ui {

LongOperation::LongOperation(std::atomic<bool>& stop, QObject* parent)
    : QObject(parent), stop_(stop) {}

LongOperation::~LongOperation() {
  if (busy_) stop_ = true;
  // The worker may be waiting for a request that this thread would carry out: serve it.
  WaitForEnd();
  thread_.Join();
}

bool LongOperation::Start(std::function<void()> work) {
  if (busy_) return false;
  auto guarded = [work = std::move(work)] {
    // The window's thread goes first when both want the processor, so that it repaints and
    // hears the stop button while the operation reads and writes as fast as it can.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), getpriority(PRIO_PROCESS, 0) + 4);
    try {
      work();
    } catch (const std::exception& e) {
      // The operations catch their own failures; anything else is logged, never lost.
      WriteLog(std::string("long operation ended: ") + e.what(), kErrorLog);
    }
  };
  const unsigned generation = ++generation_;
  auto finished = [this, generation] {
    inbox_.Post([this, generation] { Finished(generation); });
  };
  if (!thread_.Start(std::move(guarded), std::move(finished))) return false;
  busy_ = true;
  emit busyChanged(true);
  return true;
}

void LongOperation::Finished(unsigned generation) {
  if (!busy_ || generation != generation_) return;
  thread_.Join();
  busy_ = false;
  emit busyChanged(false);
}

void LongOperation::StopAndWait() {
  if (!busy_) return;
  stop_ = true;
  WaitForEnd();
}

void LongOperation::WaitForEnd() {
  if (!busy_) return;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(5);
  connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
    if (!thread_.Running()) loop.quit();
  });
  poll.start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  Finished(generation_);
}

}  // namespace tcs::ui
