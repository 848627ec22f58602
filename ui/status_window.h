// The status window of long operations and its receiver: the five requests, carried out on the
// window's thread in the order they were sent, from whichever thread sends them.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <mutex>
#include <string>

#include "support/status_requests.h"
#include "ui/blocking_call.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tcs::ui {

// "状态": a text line, a progress bar and the stop button "停止(&C)"; no title-bar buttons,
// always on top. Shows a StatusModel.
class StatusWindow : public QWidget {
  Q_OBJECT

 public:
  explicit StatusWindow(QWidget* center_on);
  void Show(const StatusModel& model);
  QLabel* TextLabel() const { return text_; }
  QProgressBar* ProgressBar() const { return bar_; }
  QPushButton* StopButton() const { return stop_; }
  // Closes for good (the window is destroyed): the only way it closes.
  void CloseForGood();

 signals:
  void stopClicked();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* animation_;
  QLabel* text_;
  QProgressBar* bar_;
  QPushButton* stop_;
  bool closing_ = false;
};

// StatusReceiver: lives as long as the program; creates, updates and closes the status window.
// Requests from the window's thread are carried out at once and let pending events through;
// requests from another thread are carried out on the window's thread, the sender waiting
// (steps are gathered and applied in order without waiting).
class StatusReceiver : public QObject, public StatusRequests {
  Q_OBJECT

 public:
  // The window is centred on `owner`, and the boxes belong to it.
  explicit StatusReceiver(QWidget* owner);
  ~StatusReceiver() override;

  void StatusText(const std::string& text) override;
  void StatusProgress(const std::string& maximum) override;
  void StatusStep(int step) override;
  void StatusReset() override;
  void StatusClose() override;
  void Message(const std::string& text) override;

  // The window, or null when none exists.
  StatusWindow* Window() const { return window_; }
  // A copy of the window's state; safe from any thread.
  StatusModel Model() const {
    std::lock_guard<std::mutex> lock(model_mutex_);
    return model_;
  }
  // The stop button's click: the stop flag := true and the window closes.
  void OnStopClicked();

 private:
  template <typename F>
  void OnWindowThread(F&& f);
  void ApplyPendingSteps();
  void Refresh();
  void LetEventsThrough();

  QWidget* owner_;
  QPointer<StatusWindow> window_;
  // Changed on the window's thread only, under the mutex, so that Model() can read it anywhere.
  template <typename F>
  void Change(F&& f) {
    std::lock_guard<std::mutex> lock(model_mutex_);
    f(model_);
  }
  mutable std::mutex model_mutex_;
  StatusModel model_;
  std::atomic<long long> pending_steps_{0};
  std::atomic<bool> step_posted_{false};
  static constexpr int kStepBatchMs = 15;
  QTimer* step_timer_ = nullptr;
  // The workers' requests come to the window's thread through it.
  CallInbox inbox_;
};

}  // namespace tcs::ui
