// The serial port dialog: its list over a fake device tree, the selection on showing, com.set.
#include "acquisition/program_tables.h"
#include "ui/frm_com_check.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "link/port_choice.h"
#include "acquisition/bench.h"
#include "link/serial_link.h"
#include "store/database.h"
#include "support/app_dir.h"
#include "support/codepage.h"
#include "ui/frm_main.h"
#include "ui/message_box.h"

using tcs::ui::PortDialog;

namespace {

// Item texts of the combo box in list order, for comparing whole lists in one step.
QStringList Entries(const QComboBox* box) {
  QStringList entries;
  for (int i = 0; i < box->count(); ++i) entries << box->itemText(i);
  return entries;
}

// Saves a picture of the widget when TCSCAN_SHOT_DIR names a folder (for looking at it).
void MaybeSaveShot(QWidget* w, const QString& name) {
  const QString dir = qEnvironmentVariable("TCSCAN_SHOT_DIR");
  if (!dir.isEmpty()) w->grab().save(dir + "/" + name + ".png");
}

// A file that cannot be opened reads as "<missing>", so comparing it against expected bytes fails
// plainly instead of matching an empty file.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace

// Each test runs in a fresh temporary folder holding its own sys/ and dev/ trees. The bench is
// built on them, so the port list depends only on what init creates there.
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
  void okTakesATypedPort_data();
  void okTakesATypedPort();
  void returnInTheBoxIsOk();
  void cancelChangesNothing();
  void menuOpensModalDialogAlsoDuringATest();

 private:
  // Device path of a fake port, which is how the dialog's list entries are spelled.
  QString Port(const char* name) const { return dir_->path() + "/dev/" + name; }
  // com.set lies directly in the app folder that init points SetAppDir at.
  QString ComSet() const { return dir_->path() + "/com.set"; }
  std::unique_ptr<PortDialog> ShownDialog();

  // A bench on the folder whose ports are listed under its own sys/ and dev/.
  void NewBench(const QString& sys) {
    // The first root is scanned for port names, and the folder's dev/ holds the device files the
    // entries point to.
    bench_ = std::make_unique<tcs::Bench>(dir_->path().toStdString(), tcs::Clock(),
                                          tcs::PortRoots{sys.toStdString(),
                                                         (dir_->path() + "/dev").toStdString()});
  }

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<tcs::Bench> bench_;
};

void FrmComCheckTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  tcs::SetAppDir(dir_->path().toStdString());
  // ttyS2, ttyS10 and ttyUSB0 are backed by a device; tty1 (a console) is not.
  QDir root(dir_->path());
  QVERIFY(root.mkpath("dev"));
  for (const char* name : {"ttyS10", "ttyUSB0", "ttyS2"}) {
    QVERIFY(root.mkpath(QString("sys/") + name + "/device"));
    QFile device(Port(name));
    QVERIFY(device.open(QIODevice::WriteOnly));
  }
  QVERIFY(root.mkpath("sys/tty1"));
  NewBench(dir_->path() + "/sys");
}

void FrmComCheckTest::cleanup() {
  // The bench is released before the folder it was built on.
  bench_.reset();
  dir_.reset();
}

std::unique_ptr<PortDialog> FrmComCheckTest::ShownDialog() {
  // The list is filled before the dialog is shown, so the selection made on showing can find the
  // ports among the entries.
  auto dialog = std::make_unique<PortDialog>(bench_->Port(), bench_->Ports());
  dialog->FillPortList();
  dialog->show();
  return dialog;
}

void FrmComCheckTest::looks() {
  PortDialog dialog(bench_->Port(), bench_->Ports());
  QCOMPARE(dialog.windowTitle(), QString("通讯串口选择"));
  // The dialog comes at a fixed size of 288 by 125 pixels.
  QCOMPARE(dialog.size(), QSize(288, 125));
  QCOMPARE(dialog.findChild<QLabel*>("Show1")->text(), QString("串口号："));
  QVERIFY(dialog.PortBox()->isEditable());  // a port the list lacks can be typed
  QCOMPARE(dialog.PortBox()->objectName(), QString("cb1"));
  QCOMPARE(dialog.OkButton()->text(), QString("确定"));
  QCOMPARE(dialog.CancelButton()->text(), QString("取消"));
}

void FrmComCheckTest::listFollowsTheSystemsPorts() {
  PortDialog dialog(bench_->Port(), bench_->Ports());
  dialog.FillPortList();
  // ttyS2 comes before ttyS10, so the order is not plain text order, where "S1" would sort before
  // "S2". tty1 is absent because it has no device folder.
  const QStringList expected = {"自动选择", Port("ttyS2"), Port("ttyS10"), Port("ttyUSB0")};
  QCOMPARE(Entries(dialog.PortBox()), expected);
  // Filling again starts from an empty list.
  dialog.FillPortList();
  QCOMPARE(Entries(dialog.PortBox()), expected);
}

void FrmComCheckTest::listWithoutPorts() {
  // With a sys root that does not exist, only the automatic entry is left.
  NewBench(dir_->path() + "/no-such-folder");
  PortDialog dialog(bench_->Port(), bench_->Ports());
  dialog.FillPortList();
  QCOMPARE(Entries(dialog.PortBox()), QStringList({"自动选择"}));
}

void FrmComCheckTest::showSelectsTheChoiceIgnoringCase_data() {
  QTest::addColumn<QString>("choice");  // a name starting with "tty" stands for its device path
  QTest::addColumn<bool>("upper");
  QTest::addColumn<int>("index");
  QTest::addColumn<int>("entries");
  QTest::newRow("automatic") << "自动选择" << false << 0 << 4;
  QTest::newRow("same spelling") << "ttyS10" << false << 2 << 4;
  QTest::newRow("other case") << "ttyS10" << true << 2 << 4;
  // A port the system does not list (gone, or a pseudo-terminal) is shown as the last entry.
  QTest::newRow("port not listed") << "ttyS99" << false << 4 << 5;
  // A path outside dev/ that the system does not list is handled like any unlisted port: it is
  // appended as entry 4 of 5.
  QTest::newRow("simulator link") << "/tmp/tcscan/instrument" << false << 4 << 5;
  // An empty choice selects nothing: index -1 and empty text, with no entry added.
  QTest::newRow("no choice") << "" << false << -1 << 4;
}

void FrmComCheckTest::showSelectsTheChoiceIgnoringCase() {
  QFETCH(QString, choice);
  QFETCH(bool, upper);
  QFETCH(int, index);
  QFETCH(int, entries);
  // Names starting with "tty" become full device paths. The "other case" row then upper-cases the
  // whole path, so the match has to ignore case across the full path.
  if (choice.startsWith("tty")) choice = Port(qPrintable(choice));
  if (upper) choice = choice.toUpper();
  bench_->Port().Set(choice.toStdString());
  auto dialog = ShownDialog();
  // For example ttyS10 sits at index 2, after the automatic entry (0) and ttyS2 (1).
  QCOMPARE(dialog->PortBox()->currentIndex(), index);
  QCOMPARE(dialog->PortBox()->count(), entries);
  if (index >= 0) {
    QCOMPARE(dialog->PortBox()->currentText().compare(choice, Qt::CaseInsensitive), 0);
  } else {
    QVERIFY(dialog->PortBox()->currentText().isEmpty());
  }
  // Showing it again does not add the entry twice.
  dialog->hide();
  dialog->show();
  QCOMPARE(dialog->PortBox()->count(), entries);
}

void FrmComCheckTest::okStoresTheEntryInComSet() {
  // Index 3 is ttyUSB0: the automatic entry, ttyS2, ttyS10, ttyUSB0.
  auto dialog = ShownDialog();
  dialog->PortBox()->setCurrentIndex(3);
  QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
  QCOMPARE(dialog->result(), int(QDialog::Accepted));
  QCOMPARE(QString::fromStdString(bench_->Port().Get()), Port("ttyUSB0"));
  // com.set holds the chosen path followed by a carriage return and line feed.
  QCOMPARE(ReadFile(ComSet()), Port("ttyUSB0").toUtf8() + "\r\n");

  // A restart reads it back and the dialog shows it selected.
  bench_->Port().Set("");
  QCOMPARE(QString::fromStdString(bench_->Port().Load()), Port("ttyUSB0"));
  QCOMPARE(ShownDialog()->PortBox()->currentIndex(), 3);

  // Automatic selection is stored in code page 936.
  auto again = ShownDialog();
  again->PortBox()->setCurrentIndex(0);
  QTest::mouseClick(again->OkButton(), Qt::LeftButton);
  QCOMPARE(ReadFile(ComSet()), QByteArray("\xD7\xD4\xB6\xAF\xD1\xA1\xD4\xF1\r\n"));
  // Get returns the text of the automatic entry, not the bytes written to the file.
  QCOMPARE(QString::fromStdString(bench_->Port().Get()), QString("自动选择"));
}

void FrmComCheckTest::okTakesATypedPort_data() {
  QTest::addColumn<QString>("typed");   // "@" stands for the test's folder
  QTest::addColumn<bool>("confirm");    // the answer to "does not exist, use it anyway?"
  QTest::addColumn<QString>("box");     // the box shown, empty for none
  QTest::addColumn<QString>("stored");  // the choice afterwards, "-" for unchanged
  QTest::newRow("existing path not listed") << "@/instrument" << true << ""
                                            << "@/instrument";
  QTest::newRow("blanks around it are dropped") << "  @/instrument " << true << ""
                                                << "@/instrument";
  // The path does not exist, so the dialog asks first. Answering yes keeps the path, and answering
  // no in the next row leaves the dialog open.
  QTest::newRow("missing path, kept after asking")
      << "@/dev/ttyACM7" << true << "串口 @/dev/ttyACM7 不存在。\n仍然使用它吗？"
      << "@/dev/ttyACM7";
  QTest::newRow("missing path, given up")
      << "@/dev/ttyACM7" << false << "串口 @/dev/ttyACM7 不存在。\n仍然使用它吗？"
      << "-";
  // Empty or blank-only text is refused with a request to choose, without any question being
  // asked.
  QTest::newRow("empty") << "" << true << "请选择或输入串口号。"
                         << "-";
  QTest::newRow("only blanks") << "   " << true << "请选择或输入串口号。"
                               << "-";
  QTest::newRow("automatic typed") << "自动选择" << true << ""
                                   << "自动选择";
}

void FrmComCheckTest::okTakesATypedPort() {
  QFETCH(QString, typed);
  QFETCH(bool, confirm);
  QFETCH(QString, box);
  QFETCH(QString, stored);
  // "@" stands for the test folder in all three expected values, so the rows stay independent of
  // where the folder lies.
  typed.replace("@", dir_->path());
  box.replace("@", dir_->path());
  stored.replace("@", dir_->path());
  {
    // The braces close the file at once; only its existence on disk matters.
    QFile link_target(dir_->path() + "/instrument");  // stands for the simulator's link
    QVERIFY(link_target.open(QIODevice::WriteOnly));
  }
  // ttyS2 is stored first, so the refused rows can show that both com.set and the choice keep it.
  QVERIFY(bench_->Port().Save(Port("ttyS2").toStdString()));
  const QByteArray before = ReadFile(ComSet());

  // The recorder's argument is the answer it gives to questions, here taken from the row.
  tcs::ui::MessageBoxRecorder boxes(confirm);
  auto dialog = ShownDialog();
  dialog->PortBox()->setEditText(typed);
  QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
  // Texts() is compared against an empty list when the row expects no box.
  QCOMPARE(boxes.Texts(), box.isEmpty() ? QStringList() : QStringList({box}));
  if (stored == "-") {
    // Refused: the dialog stays open with the text, nothing is stored.
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->PortBox()->currentText(), typed);
    QCOMPARE(ReadFile(ComSet()), before);
    QCOMPARE(QString::fromStdString(bench_->Port().Get()), Port("ttyS2"));
    return;
  }
  QVERIFY(!dialog->isVisible());
  QCOMPARE(dialog->result(), int(QDialog::Accepted));
  QCOMPARE(QString::fromStdString(bench_->Port().Get()), stored);
  // For a plain ASCII path the code page 936 conversion leaves the bytes unchanged, so this reads
  // as the path followed by a carriage return and line feed.
  QCOMPARE(ReadFile(ComSet()),
           QByteArray::fromStdString(tcs::Utf8ToCp936(stored.toStdString())) + "\r\n");

  // A restart shows the typed port selected, though the system does not list it.
  bench_->Port().Set("");
  QCOMPARE(QString::fromStdString(bench_->Port().Load()), stored);
  auto again = ShownDialog();
  QCOMPARE(again->PortBox()->currentText(), stored);
  // An unlisted stored port must appear as a real entry, with an index of 0 or more, not just as
  // edit text.
  QVERIFY(again->PortBox()->currentIndex() >= 0);
}

void FrmComCheckTest::returnInTheBoxIsOk() {
  {
    QFile link_target(dir_->path() + "/instrument");
    QVERIFY(link_target.open(QIODevice::WriteOnly));
  }
  auto dialog = ShownDialog();
  dialog->activateWindow();
  // The window has to be active before key events are sent, or the typed keys would not reach the
  // port box.
  QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
  dialog->PortBox()->setFocus();
  // Selecting all first makes the typed path replace whatever the box showed.
  dialog->PortBox()->lineEdit()->selectAll();
  QTest::keyClicks(dialog->PortBox()->lineEdit(), dir_->path() + "/instrument");
  MaybeSaveShot(dialog.get(), "port_dialog_typed");
  // Return in the editable box accepts the dialog just as clicking OK does.
  QTest::keyClick(dialog->PortBox()->lineEdit(), Qt::Key_Return);
  QCOMPARE(dialog->result(), int(QDialog::Accepted));
  QCOMPARE(QString::fromStdString(bench_->Port().Get()), dir_->path() + "/instrument");
}

void FrmComCheckTest::cancelChangesNothing() {
  QVERIFY(bench_->Port().Save(Port("ttyS2").toStdString()));
  const QByteArray before = ReadFile(ComSet());
  auto dialog = ShownDialog();
  // The stored ttyS2 is selected on showing, at index 1.
  QCOMPARE(dialog->PortBox()->currentIndex(), 1);
  dialog->PortBox()->setCurrentIndex(0);
  // The choice is switched to automatic before Cancel, so an unchanged com.set shows that Cancel
  // dropped the change.
  QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
  QCOMPARE(dialog->result(), int(QDialog::Rejected));
  QCOMPARE(ReadFile(ComSet()), before);
  QCOMPARE(QString::fromStdString(bench_->Port().Get()), Port("ttyS2"));
}

// The menu action opens the dialog modally from the main window. A timer finds it, notes its
// entries and current index, picks ttyS2 and presses OK, all while the main window acts as if a
// test were running.
void FrmComCheckTest::menuOpensModalDialogAlsoDuringATest() {
  tcs::CreateTables(bench_->Db());
  tcs::ui::MainWindow window(*bench_);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  bench_->Port().Set("ttys2");  // matches no listed entry: the entries are full paths
  bench_->Acquisition().running = 1;  // the dialog is not among the operations refused then

  QStringList seen;
  QPoint dialog_centre;
  QTimer driver;
  driver.setInterval(20);
  connect(&driver, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<PortDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    driver.stop();
    seen = Entries(dialog->PortBox());
    seen << QString::number(dialog->PortBox()->currentIndex());
    // The dialog's centre is taken while it is up, for the check against the window's centre after
    // it closes.
    dialog_centre = dialog->frameGeometry().center();
    dialog->PortBox()->setCurrentIndex(1);
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
  });
  driver.start();
  QTimer::singleShot(10000, [] {  // never leave a forgotten modal dialog hanging the test
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  // trigger() returns only after the timer has pressed OK and the modal dialog has closed.
  window.findChild<QAction*>("act8")->trigger();

  QCOMPARE(seen,
           QStringList({"自动选择", Port("ttyS2"), Port("ttyS10"), Port("ttyUSB0"), "ttys2", "4"}));
  QCOMPARE(QString::fromStdString(bench_->Port().Get()), Port("ttyS2"));
  QCOMPARE(ReadFile(ComSet()), Port("ttyS2").toUtf8() + "\r\n");
  // The dialog opened centred on the main window, to within 4 pixels.
  QVERIFY((dialog_centre - window.frameGeometry().center()).manhattanLength() <= 4);
  // The dialog is destroyed once closed.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    QVERIFY(qobject_cast<PortDialog*>(top) == nullptr);
  }
  // running is set back to 0 so the bench is not left marked as running a test.
  bench_->Acquisition().running = 0;
}

QTEST_MAIN(FrmComCheckTest)
#include "frm_com_check_test.moc"
