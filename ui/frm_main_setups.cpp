// The main window's test set-ups: the menu "试验方案" (choose one before a test, save the current
// settings as one, delete some), the set-up's name in the status bar, and the choices that
// outlive a restart (the last set-up, the interval, the operator) kept as bench options.
#include <QAbstractItemModel>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include "acquisition/bench.h"
#include "archive/unit_options.h"
#include "channels/channel_store.h"
#include "setups/setup_store.h"
#include "store/bench_options.h"
#include "store/database.h"
#include "support/format.h"
#include "support/trim.h"
#include "ui/frm_main.h"
#include "ui/frm_setups.h"
#include "ui/grid_views.h"
#include "ui/long_operation.h"
#include "ui/message_box.h"
#include "ui/qt_text.h"

namespace tcs::ui {

namespace {

// Column 1 of these rows holds the value; both rows go into a set-up and come back from
// ApplySetup, and only the operator row is also kept as a bench option.
constexpr int kOperatorRow = 4;    // the channel list's 操作人员
constexpr int kTestDeviceRow = 7;  // and 测试设备

// A bench option through a connection of its own (the folder's runs no prepared statements).
bool ReadWindowOption(Database& folder, const char* name, std::string* value, std::string* error) {
  try {
    // Each read opens a fresh operation connection that is dropped on return; a DbError from
    // opening or loading becomes false with its text in *error.
    Database db = folder.OpenOperation();
    LoadBenchOption(db, name, value);
    return true;
  } catch (const DbError& e) {
    *error = e.what();
    return false;
  }
}

// Same shape as ReadWindowOption: a fresh connection per write and a DbError turned into false
// plus its text, with the callers deciding whether to show it.
bool WriteWindowOption(Database& folder, const char* name, const std::string& value,
                       std::string* error) {
  try {
    Database db = folder.OpenOperation();
    SaveBenchOption(db, name, value);
    return true;
  } catch (const DbError& e) {
    *error = e.what();
    return false;
  }
}

}  // namespace

// Builds the 试验方案 menu, the status-bar name label and the connections that keep the interval and
// operator. interval_box_, unit_box_, channel_view_ and long_op_ must already exist, since they
// are used here.
void MainWindow::BuildSetups() {
  auto* menu = new QMenu(QStringLiteral("试验方案"), menuBar());
  menu->setObjectName(QStringLiteral("mnuSetups"));
  menu->setFont(MainFont());
  // Each entry gets an object name and is wired to a MainWindow slot; the returned action is kept
  // so that the busy handler can switch it off and on.
  auto item = [this, menu](const char* name, const char* caption, void (MainWindow::*handler)()) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  choose_setup_action_ = item("actChooseSetup", "选择试验方案…", &MainWindow::OnChooseSetup);
  menu->addSeparator();
  save_setup_action_ = item("actSaveSetup", "保存为试验方案…", &MainWindow::OnSaveSetup);
  menu->addSeparator();
  delete_setup_action_ = item("actDeleteSetup", "删除试验方案…", &MainWindow::OnDeleteSetup);
  // Before "退出", the menu bar's last entry.
  QAction* exit = menuBar()->findChild<QAction*>(QStringLiteral("N7"));
  // When no action named N7 is found, the menu goes at the end of the bar instead.
  if (exit != nullptr) {
    menuBar()->insertMenu(exit, menu);
  } else {
    menuBar()->addMenu(menu);
  }
  // While a long operation runs, all three set-up entries are disabled; they are enabled again
  // when it ends.
  connect(long_op_, &LongOperation::busyChanged, this, [this](bool locked) {
    for (QAction* a : {choose_setup_action_, save_setup_action_, delete_setup_action_})
      a->setEnabled(!locked);
  });

  setup_label_ = new QLabel;
  setup_label_->setObjectName(QStringLiteral("stat1_setup"));
  setup_label_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // Hidden until ShowSetupName receives a non-empty name.
  setup_label_->hide();
  statusBar()->addPermanentWidget(setup_label_);

  // Every edit of the interval text or unit tries to persist it; StoreInterval returns at once
  // while restoring_choices_ is set, so restoring never writes back what it just read.
  connect(interval_box_, &QLineEdit::textChanged, this, [this] { StoreInterval(); });
  connect(unit_box_, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this] { StoreInterval(); });
  // dataChanged fires for any cell, but StoreOperator compares with stored_operator_, so only an
  // actual operator change is written.
  connect(channel_view_->model(), &QAbstractItemModel::dataChanged, this,
          [this] { StoreOperator(); });
}

// Reads the interval, the operator and the last set-up in that order; read is chained with &&, so
// the first failed read skips the later ones and ends in a single message with its error.
void MainWindow::RestoreBenchChoices() {
  // setText, setCurrentIndex and SetCell below would otherwise reach StoreInterval and
  // StoreOperator through the connections made in BuildSetups.
  restoring_choices_ = true;
  std::string error;
  std::string value;
  bool read = ReadWindowOption(db_, kIntervalOption, &value, &error);
  long long ms = 0;
  // A stored interval is used only if it parses, lies in 0..60,000,000 ms (1000 × 60000) so the
  // cast to int cannot overflow, and IntervalProblem accepts it; otherwise the boxes keep their
  // text and no message is shown.
  if (read && ParseInt(value, &ms) && ms >= 0 && ms <= 1000LL * 60000 &&
      IntervalProblem(static_cast<int>(ms)).empty()) {
    int count = 0;
    int unit = 0;
    // Splits the milliseconds into the count for the text box and the unit index for the combo
    // box.
    IntervalForBox(static_cast<int>(ms), &count, &unit);
    interval_box_->setText(QString::number(count));
    unit_box_->setCurrentIndex(unit);
  }
  // Cleared before each read so that an option never starts out with the previous option's text.
  value.clear();
  read = read && ReadWindowOption(db_, kOperatorOption, &value, &error);
  if (read) {
    // Set before the cell, so a StoreOperator call caused by this change sees no difference and
    // writes nothing.
    stored_operator_ = value;
    channel_list_.SetCell(1, kOperatorRow, value);
    // The cell was changed in the list behind the view, so the view must be told to redraw it.
    channel_view_->RefreshCell(1, kOperatorRow);
  }
  value.clear();
  read = read && ReadWindowOption(db_, kLastSetupOption, &value, &error);
  // An empty stored name hides the label.
  if (read) ShowSetupName(value);
  restoring_choices_ = false;
  // The message is shown only after the flag is reset, once for whichever read failed first.
  if (!read) {
    ShowMessage(this,
                QStringLiteral("读不出上次的设置（试验方案、测试时间间隔、操作人员）：") + Q(error));
  }
}

// The label text is "方案：" plus the name, which SetupName relies on; an empty name clears and hides
// the label.
void MainWindow::ShowSetupName(const std::string& name) {
  setup_label_->setText(name.empty() ? QString() : QStringLiteral("方案：") + Q(name));
  setup_label_->setVisible(!name.empty());
}

// Reads the name back from the label by dropping its three-character prefix with mid(3); for
// example "方案：A1" gives "A1", and an empty label gives an empty string.
QString MainWindow::SetupName() const {
  return setup_label_->text().isEmpty() ? QString() : setup_label_->text().mid(3);
}

void MainWindow::StoreInterval() {
  if (restoring_choices_) return;
  int ms = 0;
  if (!IntervalFromBox(interval_box_->text(), unit_box_->currentIndex(), &ms) ||
      !IntervalProblem(ms).empty()) {
    return;  // a text being typed; start says what is wrong with it
  }
  std::string error;
  // Stored as decimal text of milliseconds, which RestoreBenchChoices parses back with ParseInt.
  if (!WriteWindowOption(db_, kIntervalOption, std::to_string(ms), &error)) {
    ShowMessage(this, QStringLiteral("测试时间间隔没有保存：") + Q(error));
  }
}

void MainWindow::StoreOperator() {
  // An opened archived test shows its own fields in the list.
  if (restoring_choices_ || OpenedTest() != nullptr) return;
  const std::string& name = channel_list_.Cell(1, kOperatorRow);
  // stored_operator_ changes only after a successful write, so after a failure the next change of
  // any cell tries the write again.
  if (name == stored_operator_) return;
  std::string error;
  if (!WriteWindowOption(db_, kOperatorOption, name, &error)) {
    ShowMessage(this, QStringLiteral("操作人员没有保存：") + Q(error));
    return;
  }
  stored_operator_ = name;
}

// Builds a set-up from the window's present state; *setup is assigned only after every check
// passes, and the unit model comes from the bench option rather than from a widget.
bool MainWindow::CurrentSetup(const std::string& name, TestSetup* setup, std::string* error) {
  TestSetup s;
  s.name = name;
  s.channels = channel_table_;
  s.heat_run = heat_settings_;
  s.heat_run.beep = false;  // the bench's own, not the set-up's
  // An interval text that does not convert ends here with a message quoting that text.
  if (!IntervalFromBox(interval_box_->text(), unit_box_->currentIndex(), &s.interval_ms)) {
    *error = "测试时间间隔“" + interval_box_->text().toStdString() + "”不是有效的整数值";
    return false;
  }
  s.company = company_info_;
  s.operator_name = channel_list_.Cell(1, kOperatorRow);
  s.test_device = channel_list_.Cell(1, kTestDeviceRow);
  // A failed read of the unit-model option returns false with the read's own error text.
  if (!ReadWindowOption(db_, kUnitModelOption, &s.unit_model, error)) return false;
  // SetupProblem checks the whole assembled set-up, not just its name.
  const std::string problem = SetupProblem(s);
  if (!problem.empty()) {
    *error = problem;
    return false;
  }
  *setup = s;
  return true;
}

// Refused while acquisition runs, whether the bench's counter or the window's flag says so. The
// steps run in order (database tables, company info, boxes, bench options), and a failure part-way
// leaves the earlier steps applied.
bool MainWindow::ApplySetup(const TestSetup& setup, std::string* error) {
  if (bench_.Acquisition().running.load() != 0 || acquisition_running_) {
    *error = kSetupRefusal;
    return false;
  }
  // The fields below are the current test's: an opened archived test gives the grids back.
  CloseArchivedTest();
  // Only the window, threshold and final-reading count come from the set-up; every other heat-run
  // setting, beep included, stays the bench's own.
  HeatRunSettings settings = heat_settings_;
  settings.window_minutes = setup.heat_run.window_minutes;
  settings.threshold_k_per_h = setup.heat_run.threshold_k_per_h;
  settings.final_readings = setup.heat_run.final_readings;
  if (!SaveChannelTable(db_, setup.channels, error)) return false;
  if (!SaveHeatRunSettings(db_, settings, error)) return false;
  // The grids take the new table only after both database saves succeed.
  SetChannelSettings(setup.channels, settings);

  if (!SaveCompanyInfo(bench_.Folder(), setup.company.lines, &company_info_, error)) return false;

  int count = 0;
  int unit = 0;
  IntervalForBox(setup.interval_ms, &count, &unit);
  // When the text or unit actually changes, the connections from BuildSetups persist the new
  // interval through StoreInterval.
  interval_box_->setText(QString::number(count));
  unit_box_->setCurrentIndex(unit);
  channel_list_.SetCell(1, kOperatorRow, setup.operator_name);
  channel_list_.SetCell(1, kTestDeviceRow, setup.test_device);
  channel_view_->RefreshCell(1, kOperatorRow);
  channel_view_->RefreshCell(1, kTestDeviceRow);
  // The unit model and the last set-up name are written last; the label shows the new name only if
  // both writes succeed.
  if (!WriteWindowOption(db_, kUnitModelOption, setup.unit_model, error) ||
      !WriteWindowOption(db_, kLastSetupOption, setup.name, error)) {
    return false;
  }
  ShowSetupName(setup.name);
  return true;
}

// The name is trimmed of spaces only. Returns false for an invalid name, a declined replacement or
// a failed save, and true even when remembering the name as the last set-up fails.
bool MainWindow::SaveCurrentSetupAs(const std::string& typed) {
  const std::string name = TrimBlanks(typed, Blanks::kSpacesOnly);
  const std::string name_problem = SetupNameProblem(name);
  if (!name_problem.empty()) {
    ShowMessage(this, Q(name_problem));
    return false;
  }
  // The current test's fields: an opened archived test gives the grids back.
  CloseArchivedTest();
  TestSetup setup;
  std::string error;
  if (!CurrentSetup(name, &setup, &error)) {
    ShowMessage(this, QStringLiteral("试验方案没有保存：") + Q(error));
    return false;
  }
  TestSetup stored;
  bool found = false;
  // Only found is used: an existing name asks before replacing it, and the save uses kReplace
  // either way.
  LoadSetup(db_, name, &stored, &found, &error);
  if (found &&
      !Confirm(this, QStringLiteral("已有名为“%1”的试验方案，要用当前设置替换它吗？").arg(Q(name)))) {
    return false;
  }
  if (!SaveSetup(db_, setup, SetupSave::kReplace, &error)) {
    ShowMessage(this, Q(error));
    return false;
  }
  // The set-up stays saved even if it cannot be remembered; the label still shows its name.
  if (!WriteWindowOption(db_, kLastSetupOption, name, &error)) {
    ShowMessage(this, QStringLiteral("试验方案已保存，但没有记下它：") + Q(error));
  }
  ShowSetupName(name);
  return true;
}

void MainWindow::OnChooseSetup() {
  // Choosing is refused during a test; ApplySetup checks the running state again on its own.
  if (RefuseWhileTesting(QString::fromUtf8(kSetupRefusal))) return;
  SetupListDialog dialog(db_, SetupListDialog::Purpose::kChoose, this);
  dialog.SelectName(SetupName().toStdString());
  dialog.CenterOn(this);
  // A cancelled dialog leaves every setting as it was.
  if (dialog.exec() != QDialog::Accepted) return;
  std::string error;
  if (!ApplySetup(dialog.Chosen(), &error)) {
    ShowMessage(this, QStringLiteral("试验方案没有全部应用：") + Q(error));
  }
}

void MainWindow::OnSaveSetup() {
  bool ok = false;
  // The prompt is prefilled with the current set-up's name, so saving again offers to replace that
  // set-up after confirmation.
  const QString name = QInputDialog::getText(
      this, QStringLiteral("保存为试验方案"),
      QStringLiteral("方案名称（通道设置、稳定判定、测试时间间隔、公司信息、操作人员、测试设备、"
                     "被测产品型号）："),
      QLineEdit::Normal, SetupName(), &ok);
  if (!ok) return;
  SaveCurrentSetupAs(name.toStdString());
}

void MainWindow::OnDeleteSetup() {
  SetupListDialog dialog(db_, SetupListDialog::Purpose::kDelete, this);
  dialog.CenterOn(this);
  dialog.exec();
  // The last set-up gone: the next test runs without one.
  const std::string last = SetupName().toStdString();
  if (last.empty()) return;
  TestSetup stored;
  bool found = false;
  std::string error;
  // Nothing changes when the load succeeds or finds the name.
  if (LoadSetup(db_, last, &stored, &found, &error) || found) return;
  // The remembered name is forgotten only when the load reported no error text or an error
  // containing "没有名为"; any other error keeps it.
  if (!error.empty() && error.find("没有名为") == std::string::npos) return;  // unreadable
  // The label is cleared only when the empty name was written.
  if (WriteWindowOption(db_, kLastSetupOption, "", &error)) ShowSetupName("");
}

}  // namespace tcs::ui
