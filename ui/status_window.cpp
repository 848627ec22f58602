// The status window "状态" and the receiver of the five status requests.
#include "ui/status_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <climits>

#include "ui/blocking_call.h"
#include "ui/message_box.h"

namespace tcs::ui {

namespace {

QFont PixelFont(const QStringList& families, int pixels) {
  QFont font;
  font.setFamilies(families);
  font.setPixelSize(pixels);
  return font;
}

}  // namespace

StatusWindow::StatusWindow(QWidget* center_on)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("StatusWindow"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowTitle(QStringLiteral("状态"));
  setFont(PixelFont({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                     QStringLiteral("Noto Sans CJK SC")},
                    14));
  setFixedSize(661, 70);

  // No video is shipped, and Qt plays none without another module: the area stays empty.
  animation_ = new QLabel(this);
  animation_->setObjectName(QStringLiteral("Animate1"));
  animation_->setGeometry(4, 5, 50, 42);

  text_ = new QLabel(QStringLiteral("show"), this);
  text_->setObjectName(QStringLiteral("lText"));
  text_->setGeometry(59, 6, 510, 41);
  text_->setWordWrap(true);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  text_->setFont(PixelFont(
      {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC")}, 14));

  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("p"));
  bar_->setGeometry(2, 52, 657, 16);
  bar_->setTextVisible(true);
  bar_->setAlignment(Qt::AlignCenter);
  bar_->hide();

  stop_ = new QPushButton(QStringLiteral("停止(&C)"), this);
  stop_->setObjectName(QStringLiteral("BtnStop"));
  stop_->setGeometry(580, 16, 75, 25);
  stop_->hide();
  stop_->setEnabled(false);
  connect(stop_, &QPushButton::clicked, this, &StatusWindow::stopClicked);

  if (center_on != nullptr) {
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(center_on->frameGeometry().center());
    move(frame.topLeft());
  }
}

void StatusWindow::Show(const StatusModel& model) {
  text_->setText(QString::fromStdString(model.Text()));
  const long long min = model.Minimum();
  const long long max = model.Maximum();
  if (max <= min) {
    // A bar whose range is empty would turn into a busy indicator: keep it empty at 0 %.
    bar_->setRange(0, 1);
    bar_->setValue(0);
  } else {
    // Large counts are scaled to the bar's int range; the text is computed from the model.
    const long long span = max - min;
    const long long scale = span > INT_MAX ? span / INT_MAX + 1 : 1;
    bar_->setRange(0, static_cast<int>(span / scale));
    bar_->setValue(static_cast<int>((model.Position() - min) / scale));
  }
  bar_->setFormat(QString::number(model.Percent()) + QStringLiteral("%"));
  bar_->setVisible(model.BarVisible());
  stop_->setVisible(model.StopVisible());
  stop_->setEnabled(model.StopEnabled());
  if (!isVisible()) show();
}

void StatusWindow::CloseForGood() {
  closing_ = true;
  close();
}

void StatusWindow::closeEvent(QCloseEvent* event) {
  // The title bar offers no close button; a close from the window manager is refused too.
  if (closing_) {
    event->accept();
  } else {
    event->ignore();
  }
}

void StatusWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) return;
  QWidget::keyPressEvent(event);
}

StatusReceiver::StatusReceiver(QWidget* owner) : QObject(owner), owner_(owner) {
  setObjectName(QStringLiteral("TMyComponent"));
  // A worker's steps are shown a few times per 100 ms rather than one by one: the bar looks the
  // same, and the window's thread stays free for painting and clicks.
  step_timer_ = new QTimer(this);
  step_timer_->setSingleShot(true);
  step_timer_->setInterval(kStepBatchMs);
  connect(step_timer_, &QTimer::timeout, this, [this] { ApplyPendingSteps(); });
}

StatusReceiver::~StatusReceiver() {
  if (window_) {
    window_->CloseForGood();
    delete window_;
  }
}

template <typename F>
void StatusReceiver::OnWindowThread(F&& f) {
  if (QThread::currentThread() == thread()) {
    ApplyPendingSteps();
    f();
    return;
  }
  BlockingCall(inbox_, [this, &f] {
    ApplyPendingSteps();
    f();
  });
}

void StatusReceiver::LetEventsThrough() {
  if (QThread::currentThread() == thread()) QCoreApplication::processEvents();
}

void StatusReceiver::Refresh() {
  if (!model_.Exists()) {
    if (window_) {
      window_->CloseForGood();
      window_->deleteLater();
      window_ = nullptr;
    }
    return;
  }
  if (!window_) {
    window_ = new StatusWindow(owner_);
    connect(window_, &StatusWindow::stopClicked, this, &StatusReceiver::OnStopClicked);
  }
  window_->Show(model_);
}

void StatusReceiver::StatusText(const std::string& text) {
  OnWindowThread([&] {
    Change([&](StatusModel& m) { m.Text(text); });
    Refresh();
    LetEventsThrough();
  });
}

void StatusReceiver::StatusProgress(const std::string& maximum) {
  OnWindowThread([&] {
    Change([&](StatusModel& m) { m.Progress(maximum); });
    Refresh();
    LetEventsThrough();
  });
}

void StatusReceiver::StatusStep(int step) {
  if (QThread::currentThread() == thread()) {
    ApplyPendingSteps();
    Change([&](StatusModel& m) { m.Step(step); });
    if (window_) window_->Show(model_);
    LetEventsThrough();
    return;
  }
  // From a worker: gathered, and applied before the next request of any kind.
  pending_steps_ += step;
  if (!step_posted_.exchange(true)) {
    inbox_.Post([this] {
      if (!step_timer_->isActive()) step_timer_->start();
    });
  }
}

void StatusReceiver::ApplyPendingSteps() {
  step_posted_ = false;
  const long long steps = pending_steps_.exchange(0);
  if (steps == 0 || !model_.Exists()) return;
  // Each step is held within the range on its own; steps of 1 add up the same way.
  Change([&](StatusModel& m) { m.Step(static_cast<int>(steps > INT_MAX ? INT_MAX : steps)); });
  if (window_) window_->Show(model_);
}

void StatusReceiver::StatusReset() {
  OnWindowThread([&] {
    if (!model_.Exists()) return;
    Change([](StatusModel& m) { m.Reset(); });
    Refresh();
    LetEventsThrough();
  });
}

void StatusReceiver::StatusClose() {
  OnWindowThread([&] {
    Change([](StatusModel& m) { m.Close(); });
    Refresh();
  });
}

void StatusReceiver::Message(const std::string& text) {
  OnWindowThread([&] { ShowMessage(owner_, QString::fromStdString(text)); });
}

void StatusReceiver::OnStopClicked() {
  StopFlag() = true;
  Change([](StatusModel& m) { m.Close(); });
  Refresh();
}

}  // namespace tcs::ui
