// Runs one long operation (import, history export, detail export) on a worker thread that it
// owns and joins, and tells the window when the operation starts and ends so that it can lock
// the commands meanwhile.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>

#include "support/owned_thread.h"
#include "ui/blocking_call.h"

namespace tcs::ui {

class LongOperation : public QObject {
  Q_OBJECT

 public:
  // stop: the stop flag of the status requests the operations report to.
  explicit LongOperation(std::atomic<bool>& stop, QObject* parent = nullptr);
  // Asks a running operation to stop and waits for it.
  ~LongOperation() override;

  // Starts work on the worker; false (and nothing runs) while an operation is running.
  bool Start(std::function<void()> work);
  // True from Start until the worker has been joined on the window's thread.
  bool Busy() const { return busy_; }
  // The stop flag := true, then serves the window's thread (the worker's requests go on being
  // carried out; clicks and keys wait) until the operation has ended. Returns at once when
  // none runs.
  void StopAndWait();
  // Serves the window's thread until the operation has ended (tests, and closing).
  void WaitForEnd();

 signals:
  void busyChanged(bool busy);

 private:
  // Joins the worker of operation `generation`; a late notice of an earlier operation, whose
  // worker was joined already, does nothing.
  void Finished(unsigned generation);
  std::atomic<bool>& stop_;
  OwnedThread thread_;
  bool busy_ = false;
  unsigned generation_ = 0;
  // Carries the worker's end notice to this object's thread.
  CallInbox inbox_;
};

}  // namespace tcs::ui
