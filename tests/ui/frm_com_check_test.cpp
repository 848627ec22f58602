// The serial port dialog: its list over a fake device tree, the selection on showing, com.set.
#include "ui/frm_com_check.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "link/port_choice.h"
#include "link/serial_link.h"
#include "live/test_state.h"
#include "store/database.h"
#include "support/app_dir.h"
#include "ui/frm_main.h"
#include "ui/message_box.h"

using tcs::ui::TFrmComCheck;

namespace {

QStringList Entries(const QComboBox* box) {
  QStringList entries;
  for (int i = 0; i < box->count(); ++i) entries << box->itemText(i);
  return entries;
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace

class FrmComCheckTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void looks();
  void listFollowsTheSystemsPorts();
  void listWithoutPorts();
  void showSelectsTheChoiceIgnoringCase_data();
  void showSelectsTheChoiceIgnoringCase();
  void okStoresTheEntryInComSet();
  void okWithNothingSelectedStoresAnEmptyLine();
  void cancelChangesNothing();
  void menuOpensModalDialogAlsoDuringATest();

 private:
  QString Port(const char* name) const { return dir_->path() + "/dev/" + name; }
  QString ComSet() const { return dir_->path() + "/com.set"; }
  std::unique_ptr<TFrmComCheck> ShownDialog();

  std::unique_ptr<QTemporaryDir> dir_;
};

void FrmComCheckTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  tcs::SetAppDir(dir_->path().toStdString());
  // ttyS2, ttyS10 and ttyUSB0 are backed by a device; tty1 (a console) is not.
  QDir root(dir_->path());
  for (const char* name : {"ttyS10", "ttyUSB0", "ttyS2"}) {
    QVERIFY(root.mkpath(QString("sys/") + name + "/device"));
  }
  QVERIFY(root.mkpath("sys/tty1"));
  QVERIFY(root.mkpath("dev"));
  tcs::SetPortListRootsForTest((dir_->path() + "/sys").toStdString(),
                               (dir_->path() + "/dev").toStdString());
  tcs::SetPortChoice("");
  tcs::ResetTestStateForTest();
}

void FrmComCheckTest::cleanup() {
  tcs::SetPortListRootsForTest("", "");
  tcs::CloseSharedConnection();
  dir_.reset();
}

std::unique_ptr<TFrmComCheck> FrmComCheckTest::ShownDialog() {
  auto dialog = std::make_unique<TFrmComCheck>();
  dialog->FillPortList();
  dialog->show();
  return dialog;
}

void FrmComCheckTest::looks() {
  TFrmComCheck dialog;
  QCOMPARE(dialog.windowTitle(), QString("通讯串口选择"));
  QCOMPARE(dialog.size(), QSize(288, 125));
  QCOMPARE(dialog.findChild<QLabel*>("Show1")->text(), QString("串口号："));
  QVERIFY(!dialog.cb1()->isEditable());
  QCOMPARE(dialog.cb1()->objectName(), QString("cb1"));
  QCOMPARE(dialog.btn1()->text(), QString("确定"));
  QCOMPARE(dialog.btn2()->text(), QString("取消"));
}

void FrmComCheckTest::listFollowsTheSystemsPorts() {
  TFrmComCheck dialog;
  dialog.FillPortList();
  const QStringList expected = {"自动选择", Port("ttyS2"), Port("ttyS10"), Port("ttyUSB0")};
  QCOMPARE(Entries(dialog.cb1()), expected);
  // Filling again starts from an empty list.
  dialog.FillPortList();
  QCOMPARE(Entries(dialog.cb1()), expected);
}

void FrmComCheckTest::listWithoutPorts() {
  tcs::SetPortListRootsForTest((dir_->path() + "/no-such-folder").toStdString(),
                               (dir_->path() + "/dev").toStdString());
  TFrmComCheck dialog;
  dialog.FillPortList();
  QCOMPARE(Entries(dialog.cb1()), QStringList({"自动选择"}));
}

void FrmComCheckTest::showSelectsTheChoiceIgnoringCase_data() {
  QTest::addColumn<QString>("choice");  // a name starting with "tty" stands for its device path
  QTest::addColumn<bool>("upper");
  QTest::addColumn<int>("index");
  QTest::newRow("automatic") << "自动选择" << false << 0;
  QTest::newRow("same spelling") << "ttyS10" << false << 2;
  QTest::newRow("other case") << "ttyS10" << true << 2;
  QTest::newRow("port gone") << "ttyS99" << false << -1;
  QTest::newRow("no choice") << "" << false << -1;
}

void FrmComCheckTest::showSelectsTheChoiceIgnoringCase() {
  QFETCH(QString, choice);
  QFETCH(bool, upper);
  QFETCH(int, index);
  if (choice.startsWith("tty")) choice = Port(qPrintable(choice));
  if (upper) choice = choice.toUpper();
  tcs::SetPortChoice(choice.toStdString());
  auto dialog = ShownDialog();
  QCOMPARE(dialog->cb1()->currentIndex(), index);
}

void FrmComCheckTest::okStoresTheEntryInComSet() {
  auto dialog = ShownDialog();
  dialog->cb1()->setCurrentIndex(3);
  QTest::mouseClick(dialog->btn1(), Qt::LeftButton);
  QCOMPARE(dialog->result(), int(QDialog::Accepted));
  QCOMPARE(QString::fromStdString(tcs::PortChoice()), Port("ttyUSB0"));
  QCOMPARE(ReadFile(ComSet()), Port("ttyUSB0").toUtf8() + "\r\n");

  // A restart reads it back and the dialog shows it selected.
  tcs::SetPortChoice("");
  QCOMPARE(QString::fromStdString(tcs::LoadPortChoice()), Port("ttyUSB0"));
  QCOMPARE(ShownDialog()->cb1()->currentIndex(), 3);

  // Automatic selection is stored in code page 936.
  auto again = ShownDialog();
  again->cb1()->setCurrentIndex(0);
  QTest::mouseClick(again->btn1(), Qt::LeftButton);
  QCOMPARE(ReadFile(ComSet()), QByteArray("\xD7\xD4\xB6\xAF\xD1\xA1\xD4\xF1\r\n"));
  QCOMPARE(QString::fromStdString(tcs::PortChoice()), QString("自动选择"));
}

void FrmComCheckTest::okWithNothingSelectedStoresAnEmptyLine() {
  tcs::SetPortChoice("/dev/ttyS99");
  auto dialog = ShownDialog();
  QCOMPARE(dialog->cb1()->currentIndex(), -1);
  QTest::mouseClick(dialog->btn1(), Qt::LeftButton);
  QCOMPARE(ReadFile(ComSet()), QByteArray("\r\n"));
  QVERIFY(tcs::PortChoice().empty());
}

void FrmComCheckTest::cancelChangesNothing() {
  QVERIFY(tcs::SavePortChoice(Port("ttyS2").toStdString()));
  const QByteArray before = ReadFile(ComSet());
  auto dialog = ShownDialog();
  QCOMPARE(dialog->cb1()->currentIndex(), 1);
  dialog->cb1()->setCurrentIndex(0);
  QTest::mouseClick(dialog->btn2(), Qt::LeftButton);
  QCOMPARE(dialog->result(), int(QDialog::Rejected));
  QCOMPARE(ReadFile(ComSet()), before);
  QCOMPARE(QString::fromStdString(tcs::PortChoice()), Port("ttyS2"));
}

void FrmComCheckTest::menuOpensModalDialogAlsoDuringATest() {
  tcs::CreateTables();
  QVERIFY(tcs::ConnectDatabase());
  tcs::ui::TFrmMain window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  tcs::SetPortChoice("ttys2");  // matches no entry: the entries are full paths
  tcs::TestRunning = 1;         // the dialog is not among the operations refused then

  QStringList seen;
  QPoint dialog_centre;
  QTimer driver;
  driver.setInterval(20);
  connect(&driver, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<TFrmComCheck*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    driver.stop();
    seen = Entries(dialog->cb1());
    seen << QString::number(dialog->cb1()->currentIndex());
    dialog_centre = dialog->frameGeometry().center();
    dialog->cb1()->setCurrentIndex(1);
    QTest::mouseClick(dialog->btn1(), Qt::LeftButton);
  });
  driver.start();
  QTimer::singleShot(10000, [] {  // never leave a forgotten modal dialog hanging the test
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  window.findChild<QAction*>("act8")->trigger();

  QCOMPARE(seen, QStringList({"自动选择", Port("ttyS2"), Port("ttyS10"), Port("ttyUSB0"), "-1"}));
  QCOMPARE(QString::fromStdString(tcs::PortChoice()), Port("ttyS2"));
  QCOMPARE(ReadFile(ComSet()), Port("ttyS2").toUtf8() + "\r\n");
  QVERIFY((dialog_centre - window.frameGeometry().center()).manhattanLength() <= 4);
  // The dialog is destroyed once closed.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    QVERIFY(qobject_cast<TFrmComCheck*>(top) == nullptr);
  }
  tcs::TestRunning = 0;
}

QTEST_MAIN(FrmComCheckTest)
#include "frm_com_check_test.moc"
