// What a long operation (record import, history export, detail export) shows while it runs:
// the status window's five requests and the boxes it ends with, plus the stop flag that the
// window's stop button sets. The window, the command-line tool and the tests implement it.
#pragma once

#include <atomic>
#include <string>

namespace tcs {

class StatusRequests {
 public:
  virtual ~StatusRequests() = default;
  // The stop flag of the operations that report here: set only by the status window's stop
  // button (or Ctrl+C in the command-line tool); cleared by each stoppable operation when it
  // begins, before its first request; polled between steps. Safe from any thread (and from a
  // signal handler).
  std::atomic<bool>& StopFlag() { return stop_; }

  // WM_STATUS_TEXT: text shown, bar and stop button hidden; creates the window when needed.
  virtual void StatusText(const std::string& text) = 0;
  // WM_STATUS_PROGRESS: maximum (decimal text) and minimum 0, bar and stop button shown.
  virtual void StatusProgress(const std::string& maximum) = 0;
  // WM_STATUS_STEP: position += step, held within the bar's range; only when a window exists.
  virtual void StatusStep(int step) = 0;
  // WM_STATUS_RESET: position := 0; only when a window exists.
  virtual void StatusReset() = 0;
  // WM_STATUS_CLOSE: the window closes; only when a window exists.
  virtual void StatusClose() = 0;
  // A box with caption "提示", the warning icon and OK; returns once it has been closed.
  virtual void Message(const std::string& text) = 0;

 private:
  std::atomic<bool> stop_{false};
};

// The state of the status window, kept apart from any toolkit so that the window and the
// command-line progress share one set of rules.
class StatusModel {
 public:
  bool Exists() const { return exists_; }
  const std::string& Text() const { return text_; }
  bool BarVisible() const { return bar_visible_; }
  bool StopVisible() const { return stop_visible_; }
  bool StopEnabled() const { return stop_enabled_; }
  long long Minimum() const { return minimum_; }
  long long Maximum() const { return maximum_; }
  long long Position() const { return position_; }
  // truncate(100 * (position - minimum) / (maximum - minimum)); 0 when maximum equals minimum.
  int Percent() const;

  // Each returns true when it created the window.
  bool Text(const std::string& text);
  bool Progress(const std::string& maximum);
  void Step(int step);
  void Reset();
  void Close();  // also what the stop button does to the window

 private:
  bool Create();
  void Hold();  // keeps the position within [minimum, maximum]

  bool exists_ = false;
  std::string text_ = "show";
  bool bar_visible_ = false;
  bool stop_visible_ = false;
  bool stop_enabled_ = false;
  long long minimum_ = 0;
  long long maximum_ = 1000;
  long long position_ = 0;
};

}  // namespace tcs
