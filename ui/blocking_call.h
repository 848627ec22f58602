// Runs a piece of work on a QObject's thread and waits until it is done, ordered so that
// ThreadSanitizer sees the order too.
#pragma once

#include <functional>

class QObject;

namespace tcs::ui {

// Runs work at once when called on target's thread; otherwise queues it there and waits until
// it has run (or has been dropped with target, which then lets the caller go). The same as Qt's
// blocking queued call, except that the wait is on a lock of ours: Qt is not built with
// ThreadSanitizer, which then could not see that the work is done before the caller goes on.
void BlockingCall(QObject* target, const std::function<void()>& work);

}  // namespace tcs::ui
