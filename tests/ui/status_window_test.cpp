// The status window: requests from a worker reach it in order, the stop button sets the flag
// and closes it, and a long operation locks nothing forever.
#include "ui/status_window.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>
#include <atomic>

#include "support/status_requests.h"
#include "ui/long_operation.h"
#include "ui/message_box.h"

using tcs::ui::LongOperation;
using tcs::ui::StatusReceiver;

class StatusWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void requestsOnTheWindowThread();
  void workerRequestsArriveInOrder();
  void stopButtonSetsTheFlagAndClosesTheWindow();
  void nextOperationStartsRightAfterTheWaitEnds();
};

void StatusWindowTest::requestsOnTheWindowThread() {
  QWidget owner;
  StatusReceiver r(&owner);
  r.StatusStep(1);  // no window: none is created
  QVERIFY(r.Window() == nullptr);
  r.StatusText("开始导入文件: /x/0001.BIN");
  QVERIFY(r.Window() != nullptr);
  QCOMPARE(r.Window()->windowTitle(), QStringLiteral("状态"));
  QCOMPARE(r.Window()->size(), QSize(661, 70));
  QCOMPARE(r.Window()->TextLabel()->text(), QStringLiteral("开始导入文件: /x/0001.BIN"));
  QVERIFY(r.Window()->ProgressBar()->isHidden());
  QVERIFY(r.Window()->StopButton()->isHidden());
  r.StatusProgress("200");
  for (int i = 0; i < 50; ++i) r.StatusStep(1);
  QVERIFY(!r.Window()->ProgressBar()->isHidden());
  QVERIFY(r.Window()->StopButton()->isEnabled());
  QCOMPARE(r.Window()->ProgressBar()->format(), QStringLiteral("25%"));
  QCOMPARE(r.Window()->StopButton()->text(), QStringLiteral("停止(&C)"));
  r.StatusProgress("0");
  QCOMPARE(r.Window()->ProgressBar()->format(), QStringLiteral("0%"));
  r.StatusClose();
  QVERIFY(r.Window() == nullptr);
}

void StatusWindowTest::workerRequestsArriveInOrder() {
  QWidget owner;
  StatusReceiver r(&owner);
  LongOperation op(r.StopFlag());
  tcs::ui::MessageBoxRecorder boxes;
  std::atomic<int> percent_seen{-1};
  QVERIFY(op.Start([&] {
    r.StatusText("t");
    r.StatusProgress("1000");
    r.StatusReset();
    for (int i = 0; i < 1000; ++i) r.StatusStep(1);
    r.StatusText("second");  // the steps before it are applied first
    percent_seen = r.Model().Percent();
    r.Message("done");
  }));
  QVERIFY(op.Busy());
  op.WaitForEnd();
  QVERIFY(!op.Busy());
  QCOMPARE(percent_seen.load(), 100);
  QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("done")});
  QCOMPARE(r.Window()->TextLabel()->text(), QStringLiteral("second"));
}

void StatusWindowTest::stopButtonSetsTheFlagAndClosesTheWindow() {
  QWidget owner;
  StatusReceiver r(&owner);
  r.StatusText("t");
  r.StatusProgress("10");
  QTest::mouseClick(r.Window()->StopButton(), Qt::LeftButton);
  QVERIFY(r.StopFlag().load());
  QVERIFY(r.Window() == nullptr);
  r.StatusStep(1);
  r.StatusReset();
  r.StatusClose();
  QVERIFY(r.Window() == nullptr);  // later requests find no window and create none
}

// The end notice of an operation may still be queued when the wait for it returns; it must not
// join the next operation's worker while that worker waits for the window's thread.
void StatusWindowTest::nextOperationStartsRightAfterTheWaitEnds() {
  QWidget owner;
  StatusReceiver r(&owner);
  LongOperation op(r.StopFlag());
  std::atomic<int> done{0};
  for (int i = 0; i < 40; ++i) {
    QVERIFY(op.Start([&] {
      r.StatusText("op");
      r.StatusClose();
      ++done;
    }));
    op.WaitForEnd();
    QVERIFY(!op.Busy());
  }
  QCOMPARE(done.load(), 40);
}

QTEST_MAIN(StatusWindowTest)
#include "status_window_test.moc"
