// ChannelSettingsDialog, the channel settings dialog.
#include "ui/frm_channels.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "channels/channel_csv.h"
#include "channels/channel_paste.h"
#include "channels/channel_store.h"
#include "ui/file_dialog.h"
#include "ui/frm_main.h"
#include "ui/message_box.h"
#include "ui/qt_text.h"

namespace tcs::ui {

namespace {

// The CSV file to read or write the table from; empty when cancelled. A new file is offered as
// "通道设置.csv", and an existing one is replaced only after the dialog has asked.
QString AskCsvFile(QWidget* parent, const QString& title, QFileDialog::AcceptMode mode,
                   const std::string& program_folder) {
  auto dialog = NewFileDialog(parent, title,
                              mode == QFileDialog::AcceptOpen ? QStringLiteral("csvOpen")
                                                              : QStringLiteral("csvSave"),
                              program_folder);
  dialog->setAcceptMode(mode);
  dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                      : QFileDialog::AnyFile);
  dialog->setNameFilter(QStringLiteral("CSV 文件 (*.csv)"));
  if (mode == QFileDialog::AcceptSave) {
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->selectFile(QStringLiteral("通道设置.csv"));
  }
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
  return dialog->selectedFiles().first();
}


}  // namespace

// Builds the grid, the heat-run settings row and the buttons, then fills them from the database. A
// load problem does not stop the dialog: whatever tables the loaders return are shown, and their
// problems are gathered into one message.
ChannelSettingsDialog::ChannelSettingsDialog(Database& db, std::string program_folder,
                                             QWidget* parent)
    : QDialog(parent), db_(db), program_folder_(std::move(program_folder)) {
  setObjectName(QStringLiteral("TFrmChannels"));
  setWindowTitle(QStringLiteral("通道设置"));
  setFont(MainFont());
  resize(860, 640);

  // One row per channel and kColumns columns; kColumns is the last enumerator of Column, so it
  // counts the seven columns before it.
  grid_ = new QTableWidget(kChannelCount, kColumns);
  grid_->setObjectName(QStringLiteral("grdChannels"));
  grid_->setHorizontalHeaderLabels({QStringLiteral("通道"), QStringLiteral("名称"),
                                    QStringLiteral("下限"), QStringLiteral("上限"),
                                    QStringLiteral("温升限值"), QStringLiteral("显示"),
                                    QStringLiteral("环境")});
  grid_->horizontalHeaderItem(kRiseLimit)
      ->setToolTip(QStringLiteral("通道温升（K）的限值，可不填；温升是读数减去环境温度"));
  grid_->horizontalHeaderItem(kAmbient)
      ->setToolTip(QStringLiteral("可勾选多个通道：环境温度是它们同一次测量读数的平均，没有读数的不计"));
  grid_->verticalHeader()->setVisible(false);
  // Only the name column takes the spare width; the others keep the fixed widths set below.
  grid_->horizontalHeader()->setSectionResizeMode(kName, QHeaderView::Stretch);
  grid_->setColumnWidth(kChannel, 70);
  grid_->setColumnWidth(kLow, 90);
  grid_->setColumnWidth(kHigh, 90);
  grid_->setColumnWidth(kRiseLimit, 90);
  grid_->setColumnWidth(kShown, 60);
  grid_->setColumnWidth(kAmbient, 60);
  // Lets eventFilter catch the paste shortcut on the grid before QTableWidget handles the key
  // itself.
  grid_->installEventFilter(this);

  auto* settings = new QHBoxLayout;
  settings->addWidget(new QLabel(QStringLiteral("速率窗口(分钟)")));
  window_ = new QSpinBox;
  window_->setObjectName(QStringLiteral("spnWindow"));
  // The rate window is 1 to 1440 minutes; the spin box clamps any value outside that range.
  window_->setRange(1, 1440);
  settings->addWidget(window_);
  settings->addSpacing(16);
  settings->addWidget(new QLabel(QStringLiteral("稳定阈值(K/h)")));
  // The threshold is plain text, parsed by ParseLimit only when 确定 is pressed.
  threshold_ = new QLineEdit;
  threshold_->setObjectName(QStringLiteral("edtThreshold"));
  threshold_->setMaximumWidth(80);
  settings->addWidget(threshold_);
  settings->addSpacing(16);
  beep_ = new QCheckBox(QStringLiteral("报警时蜂鸣"));
  beep_->setObjectName(QStringLiteral("chkBeep"));
  settings->addWidget(beep_);
  settings->addSpacing(16);
  settings->addWidget(new QLabel(QStringLiteral("末次平均读数")));
  final_readings_ = new QSpinBox;
  final_readings_->setObjectName(QStringLiteral("spnFinalReadings"));
  // The number of last readings averaged for the final value, from 1 to 100.
  final_readings_->setRange(1, 100);
  final_readings_->setToolTip(QStringLiteral("试验结果的最终值取最后这么多个读数的平均"));
  settings->addWidget(final_readings_);
  settings->addStretch(1);

  auto* paste = new QPushButton(QStringLiteral("粘贴一列"));
  paste->setObjectName(QStringLiteral("btnPaste"));
  paste->setToolTip(
      QStringLiteral("把复制的一列（名称、上下限或温升限值，每行一个）从当前格向下填入"));
  auto* import = new QPushButton(QStringLiteral("导入CSV..."));
  import->setObjectName(QStringLiteral("btnImport"));
  auto* export_button = new QPushButton(QStringLiteral("导出CSV..."));
  export_button->setObjectName(QStringLiteral("btnExport"));
  ok_ = new QPushButton(QStringLiteral("确定"));
  ok_->setObjectName(QStringLiteral("btnOk"));
  ok_->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("取消"));
  cancel->setObjectName(QStringLiteral("btnCancel"));
  connect(paste, &QPushButton::clicked, this, &ChannelSettingsDialog::PasteClipboard);
  // Each CSV button asks for a path first; an empty path means the dialog was cancelled, and
  // nothing happens.
  connect(import, &QPushButton::clicked, this, [this] {
    const QString path = AskCsvFile(this, QStringLiteral("导入通道设置"), QFileDialog::AcceptOpen,
                                    program_folder_);
    if (!path.isEmpty()) ImportFile(path);
  });
  connect(export_button, &QPushButton::clicked, this, [this] {
    const QString path = AskCsvFile(this, QStringLiteral("导出通道设置"), QFileDialog::AcceptSave,
                                    program_folder_);
    if (!path.isEmpty()) ExportFile(path);
  });
  connect(ok_, &QPushButton::clicked, this, &ChannelSettingsDialog::OnOkClicked);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(paste);
  buttons->addWidget(import);
  buttons->addWidget(export_button);
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grid_, 1);
  layout->addLayout(settings);
  layout->addLayout(buttons);

  std::string problem;
  // LoadChannelTable reports trouble through problem but still returns a table, and that table is
  // what the grid shows.
  FillGrid(LoadChannelTable(db_, &problem));
  std::string settings_problem;
  const HeatRunSettings s = LoadHeatRunSettings(db_, &settings_problem);
  window_->setValue(s.window_minutes);
  threshold_->setText(Q(FormatNumber(s.threshold_k_per_h)));
  beep_->setChecked(s.beep);
  final_readings_->setValue(s.final_readings);
  // Joins the two problems with a newline: both give "A\nB", and only a settings problem gives
  // "B".
  if (!settings_problem.empty()) problem += (problem.empty() ? "" : "\n") + settings_problem;
  // The box once the dialog is on screen, so that it stands over it.
  if (!problem.empty()) {
    // problem is captured by value because the local string is gone by the time the zero-delay
    // timer fires.
    QTimer::singleShot(0, this, [this, problem] { ShowMessage(this, Q(problem)); });
  }
}

// Centres the dialog, at its current size, on the frame of the widget's top-level window; a null
// widget leaves the dialog where it is.
void ChannelSettingsDialog::CenterOn(const QWidget* widget) {
  if (widget == nullptr) return;
  QRect frame(QPoint(0, 0), size());
  frame.moveCenter(widget->window()->frameGeometry().center());
  move(frame.topLeft());
}

// Replaces every item in the grid. table.Row counts channels from 1, hence row + 1. The channel
// cell has no editable flag, so its "CHn" text cannot be changed.
void ChannelSettingsDialog::FillGrid(const ChannelTable& table) {
  for (int row = 0; row < kChannelCount; ++row) {
    const ChannelSetting& s = table.Row(row + 1);
    auto* channel = new QTableWidgetItem(QStringLiteral("CH%1").arg(row + 1));
    channel->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    grid_->setItem(row, kChannel, channel);
    grid_->setItem(row, kName, new QTableWidgetItem(Q(s.name)));
    grid_->setItem(row, kLow, new QTableWidgetItem(Q(FormatLimit(s.low))));
    grid_->setItem(row, kHigh, new QTableWidgetItem(Q(FormatLimit(s.high))));
    grid_->setItem(row, kRiseLimit, new QTableWidgetItem(Q(FormatLimit(s.rise_limit))));
    // Shown and ambient are check boxes: the user can check them and select them, but cannot edit
    // their text.
    for (const auto& [column, on] : {std::pair{kShown, s.shown}, std::pair{kAmbient, s.ambient}}) {
      auto* box = new QTableWidgetItem;
      box->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      box->setCheckState(on ? Qt::Checked : Qt::Unchecked);
      grid_->setItem(row, column, box);
    }
  }
}

// Reads into a local table and writes *table only after every row and the table-wide Check pass,
// so a failure leaves *table as it was. It stops at the first problem and makes the offending cell
// current.
bool ChannelSettingsDialog::ReadGrid(ChannelTable* table) {
  ChannelTable read;
  for (int row = 0; row < kChannelCount; ++row) {
    ChannelSetting& s = read.MutableRow(row + 1);
    ChannelProblem problem;
    problem.channel = row + 1;
    // item() is dereferenced directly, so this relies on FillGrid having put an item in every
    // cell.
    s.name = grid_->item(row, kName)->text().toStdString();
    problem.reason = NameProblem(s.name);
    if (!problem.reason.empty()) {
      grid_->setCurrentCell(row, kName);
      ShowMessage(this, Q(problem.Text()));
      return false;
    }
    // Each tuple pairs a column with its field and a pointer into s; ParseLimit writes the parsed
    // limit through the pointer and fills problem.reason on failure.
    for (const auto& [column, field, limit] :
         {std::tuple{kLow, ChannelField::kLow, &s.low},
          std::tuple{kHigh, ChannelField::kHigh, &s.high},
          std::tuple{kRiseLimit, ChannelField::kRiseLimit, &s.rise_limit}}) {
      if (!ParseLimit(grid_->item(row, column)->text().toStdString(), limit, &problem.reason)) {
        problem.field = field;
        grid_->setCurrentCell(row, column);
        ShowMessage(this, Q(problem.Text()));
        return false;
      }
    }
    s.shown = grid_->item(row, kShown)->checkState() == Qt::Checked;
    s.ambient = grid_->item(row, kAmbient)->checkState() == Qt::Checked;
  }
  // Check covers rules across rows. Its field maps back to a grid column, and any other field
  // falls to kLow. For example, a high-limit problem on channel 5 selects row 4, column kHigh.
  if (const std::optional<ChannelProblem> problem = read.Check()) {
    grid_->setCurrentCell(problem->channel - 1,
                          problem->field == ChannelField::kName        ? kName
                          : problem->field == ChannelField::kHigh      ? kHigh
                          : problem->field == ChannelField::kRiseLimit ? kRiseLimit
                                                                       : kLow);
    ShowMessage(this, Q(problem->Text()));
    return false;
  }
  *table = read;
  return true;
}

// Nothing is saved until the grid, the threshold and the settings rule have all passed. The table
// is saved before the settings, and the settings save is skipped when the table save fails.
void ChannelSettingsDialog::OnOkClicked() {
  ChannelTable table;
  if (!ReadGrid(&table)) return;
  HeatRunSettings settings;
  settings.window_minutes = window_->value();
  std::optional<double> threshold;
  std::string reason;
  // The threshold is required: the text must parse and yield a value, or a box prefixed 稳定阈值
  // explains the problem and the dialog stays open.
  if (!ParseLimit(threshold_->text().toStdString(), &threshold, &reason) || !threshold) {
    ShowMessage(this, QStringLiteral("稳定阈值：") +
                          (threshold ? Q(reason) : QStringLiteral("请填写一个数")));
    return;
  }
  settings.threshold_k_per_h = *threshold;
  settings.beep = beep_->isChecked();
  settings.final_readings = final_readings_->value();
  // The assembled settings are checked as a whole; the same error string is reused to collect a
  // save failure.
  std::string error = HeatRunSettingsProblem(settings);
  if (!error.empty()) {
    ShowMessage(this, Q(error));
    return;
  }
  if (!SaveChannelTable(db_, table, &error) || !SaveHeatRunSettings(db_, settings, &error)) {
    ShowMessage(this, Q(error));
    return;
  }
  // The copies are updated only after both saves succeed, so SavedTable and SavedSettings reflect
  // the last successful 确定.
  saved_table_ = table;
  saved_settings_ = settings;
  accept();
}

void ChannelSettingsDialog::PasteColumn(const QString& text) {
  // With no current cell currentRow is -1, so the paste starts at the first row. A column of -1
  // reaches the default case below.
  const int row = std::max(grid_->currentRow(), 0);
  const int column = grid_->currentColumn();
  ChannelField field;
  switch (column) {
    case kName:
      field = ChannelField::kName;
      break;
    case kLow:
      field = ChannelField::kLow;
      break;
    case kHigh:
      field = ChannelField::kHigh;
      break;
    case kRiseLimit:
      field = ChannelField::kRiseLimit;
      break;
    default:
      ShowMessage(this, QStringLiteral("请先选中名称、下限、上限或温升限值列中开始粘贴的格"));
      return;
  }
  // The cells as they are now (unchecked), so that the paste checks against what is shown.
  ChannelTable table;
  // Builds the table from the current cell texts. Parse failures are ignored, which leaves that
  // limit as the freshly constructed table has it.
  for (int r = 0; r < kChannelCount; ++r) {
    ChannelSetting& s = table.MutableRow(r + 1);
    s.name = grid_->item(r, kName)->text().toStdString();
    std::string ignored;
    ParseLimit(grid_->item(r, kLow)->text().toStdString(), &s.low, &ignored);
    ParseLimit(grid_->item(r, kHigh)->text().toStdString(), &s.high, &ignored);
    ParseLimit(grid_->item(r, kRiseLimit)->text().toStdString(), &s.rise_limit, &ignored);
  }
  const std::vector<std::string> cells = SplitPastedColumn(text.toStdString());
  ChannelProblem problem;
  // The paste is applied to the copy starting at channel row + 1. On any bad cell the grid is left
  // untouched and only the box is shown.
  if (!ApplyPastedColumn(cells, field, row + 1, &table, &problem)) {
    ShowMessage(this, Q(problem.Text()));
    return;
  }
  // Writes back only the pasted cells: three lines pasted at row 4 fill rows 4 to 6 (CH5 to CH7).
  // Limits go through FormatLimit, so the grid shows the parsed form of each value.
  for (size_t k = 0; k < cells.size(); ++k) {
    const int r = row + static_cast<int>(k);
    const ChannelSetting& s = table.Row(r + 1);
    grid_->item(r, column)->setText(field == ChannelField::kName       ? Q(s.name)
                                    : field == ChannelField::kLow      ? Q(FormatLimit(s.low))
                                    : field == ChannelField::kRiseLimit ? Q(FormatLimit(s.rise_limit))
                                                                        : Q(FormatLimit(s.high)));
  }
}

void ChannelSettingsDialog::PasteClipboard() { PasteColumn(QApplication::clipboard()->text()); }

// Only key presses on the grid that match the platform's paste shortcut are taken. Returning true
// stops the grid from handling them as well.
bool ChannelSettingsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
    PasteClipboard();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// A failed import leaves the grid as it was, and the message adds that nothing was imported.
void ChannelSettingsDialog::ImportFile(const QString& path) {
  ChannelTable table;
  std::string error;
  if (!ImportChannelTable(path.toStdString(), &table, &error)) {
    ShowMessage(this, Q(error) + QStringLiteral("\n没有导入任何内容。"));
    return;
  }
  FillGrid(table);  // saved with 确定
}

// The grid is checked before writing, so a grid that fails ReadGrid is never exported; ReadGrid
// has already shown why.
void ChannelSettingsDialog::ExportFile(const QString& path) {
  ChannelTable table;
  if (!ReadGrid(&table)) return;
  std::string error;
  if (!ExportChannelTable(table, path.toStdString(), &error)) ShowMessage(this, Q(error));
}

}  // namespace tcs::ui
