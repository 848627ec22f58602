// The main window's channel settings: the table and the heat-run settings loaded at creation and
// taken from the channel dialog, the names shown in the grids and the chart, the alarm list page
// and the status bar's alarm count and stability.
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QStatusBar>
#include <QStringList>
#include <QStyle>
#include <QTableView>

#include "archive/archive_channels.h"
#include "archive/heat_run_result.h"
#include "archive/archive_types.h"
#include "channels/channel_store.h"
#include "acquisition/bench.h"
#include "reports/test_report.h"
#include "ui/alarm_list.h"
#include "ui/curve_chart.h"
#include "ui/frm_channels.h"
#include "ui/frm_main.h"
#include "ui/grid_views.h"
#include "ui/message_box.h"

namespace tcs::ui {

namespace {

// The chart's curves of the channels the table shows.
QVector<bool> ShownChannels(const ChannelTable& table) {
  QVector<bool> shown;
  for (int c = 1; c <= kChannelCount; ++c) shown << table.Row(c).shown;
  return shown;
}

// A status label of fixed size that holds the widest text it will show.
void FixSizeFor(QLabel* label, const QString& widest) {
  label->ensurePolished();  // the style sheet's part of the size
  label->setText(widest);
  const QSize size = label->sizeHint();
  label->setText(QString());
  label->setFixedSize(size);
  label->setAlignment(Qt::AlignCenter);
}

}  // namespace

QWidget* MainWindow::BuildAlarmPage() {
  alarm_model_ = new AlarmListModel(this);
  alarm_view_ = new QTableView;
  alarm_view_->setObjectName(QStringLiteral("alarmList"));
  alarm_view_->setModel(alarm_model_);
  alarm_view_->verticalHeader()->hide();
  alarm_view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  alarm_view_->setSelectionMode(QAbstractItemView::SingleSelection);
  alarm_view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  alarm_view_->setWordWrap(false);
  const int widths[AlarmListModel::kColumns] = {170, 60, 130, 70, 70, 70};
  for (int c = 0; c < AlarmListModel::kColumns; ++c) alarm_view_->setColumnWidth(c, widths[c]);
  alarm_view_->horizontalHeader()->setStretchLastSection(true);
  return alarm_view_;
}

void MainWindow::BuildChannelStatus() {
  alarm_count_ = new QLabel;
  alarm_count_->setObjectName(QStringLiteral("stat1_alarms"));
  alarm_count_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  alarm_count_->setStyleSheet(QStringLiteral("color: #FFFFFF; background: #D01010;"));
  alarm_count_->hide();
  stable_ = new QLabel;
  stable_->setObjectName(QStringLiteral("stat1_stable"));
  stable_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  stable_->setStyleSheet(QStringLiteral("color: #006000;"));
  stable_->hide();
  stability_rule_ = new QLabel;
  stability_rule_->setObjectName(QStringLiteral("stat1_rule"));
  stability_rule_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  stability_rule_->setToolTip(
      QStringLiteral("每个显示的非环境通道，在整整一个速率窗口内速率的绝对值都不超过阈值时，测试稳定"));
  statusBar()->addPermanentWidget(stability_rule_);
  statusBar()->addPermanentWidget(stable_);
  statusBar()->addPermanentWidget(alarm_count_);
  // Sized for their widest texts once: a label of fixed size takes a new text without laying
  // out the window again, which the alarm count would otherwise do at every change.
  FixSizeFor(alarm_count_, QStringLiteral("报警 %1").arg(kChannelCount));
  FixSizeFor(stable_, QStringLiteral("稳定于 00:00:00"));
  // The rule's "≤" may come from a taller fallback font: the label keeps the others' height, so
  // that the status bar, and the chart above it, keep theirs.
  stability_rule_->setFixedHeight(stable_->height());
}

void MainWindow::SetStatusText(QLabel* label, const std::string& text) {
  label->setText(QString::fromStdString(text));
  label->setVisible(!text.empty());
}

void MainWindow::LoadChannelSettings() {
  std::string table_problem;
  std::string settings_problem;
  channel_table_ = LoadChannelTable(db_, &table_problem);
  heat_settings_ = LoadHeatRunSettings(db_, &settings_problem);
  channel_box_.Publish(channel_table_, heat_settings_);
  std::string text = table_problem;
  if (!settings_problem.empty()) text += (text.empty() ? "" : "\n") + settings_problem;
  if (!text.empty()) ShowMessage(this, QString::fromStdString(text));
  channel_view_->SetHeatTip(QString::fromStdString(HeatFiguresTip(heat_settings_)));
  stability_rule_->setText(QString::fromStdString(StabilityRuleText(heat_settings_)));
  ApplyChannelNames();
}

void MainWindow::OnChannelSettings() {
  ChannelSettingsDialog dialog(db_, bench_.Folder(), this);
  dialog.CenterOn(this);
  if (dialog.exec() != QDialog::Accepted) return;
  SetChannelSettings(dialog.SavedTable(), dialog.SavedSettings());
}

void MainWindow::SetChannelSettings(const ChannelTable& table, const HeatRunSettings& settings) {
  channel_table_ = table;
  heat_settings_ = settings;
  // The running test takes them at its next cycle.
  channel_box_.Publish(channel_table_, heat_settings_);
  channel_view_->SetHeatTip(QString::fromStdString(HeatFiguresTip(heat_settings_)));
  stability_rule_->setText(QString::fromStdString(StabilityRuleText(heat_settings_)));
  ApplyChannelNames();
}

void MainWindow::ApplyChannelNames() {
  QStringList names;
  for (int c = 1; c <= kChannelCount; ++c) {
    names << QString::fromStdString(channel_table_.DisplayName(c));
  }
  // An opened archived test shows the names it was kept with; the current test's grids get
  // the new ones when it is closed.
  if (OpenedTest() != nullptr) return;
  chart_->SetChannelNames(names);
  chart_->SetChannelsInTable(ShownChannels(channel_table_));
  for (int c = 0; ChannelList::ChannelRow(c) < channel_list_.RowCount(); ++c) {
    const int row = ChannelList::ChannelRow(c);
    if (!channel_list_.Cell(0, row).empty()) {
      channel_list_.SetCell(0, row, channel_table_.DisplayName(c + 1));
    }
  }
  value_map_.LayOutLabels(bench_.Acquisition().config.ModuleTypes(), &channel_table_);
  for (int c = 0; DataTable::ChannelColumn(c) < data_table_.ColumnCount(); ++c) {
    const int column = DataTable::ChannelColumn(c);
    if (!data_table_.Cell(column, 0).empty()) {
      data_table_.SetCell(column, 0, channel_table_.DisplayName(c + 1));
    }
  }
  channel_view_->RefreshAll();
  value_view_->RefreshAll();
  data_view_->RefreshAll();
}

void MainWindow::ClearChannelFigures() {
  alarm_model_->Set({});
  value_map_.ClearAlarms();
  value_map_.SetStale(false, "");
  channel_list_.ClearHeatTexts();
  if (channel_view_->RefreshHeat(-1)) FitChannelList();
  value_view_->RefreshAll();
  SetStatusText(alarm_count_, "");
  SetStatusText(stable_, "");
}

void MainWindow::FitChannelList() {
  // The panel keeps its width: the columns share it.
  channel_view_->FitColumns();
}

void MainWindow::AddChannelSheet(const ArchivedTest& test, const ChannelTable& table,
                                 TestReportContent* content) {
  for (size_t k = 0; k < content->captions.size(); ++k) {
    content->captions[k] = table.DisplayName(static_cast<int>(k) + 1);
  }
  std::string error;
  // The channel sheet and the heat-run result, from one reading of the test's rows.
  if (!FillReportSheets(bench_.Archive(), db_, test, table, heat_settings_, true, content,
                        &error)) {
    ShowMessage(this, QStringLiteral("通道明细无法生成: ") + QString::fromStdString(error));
  }
  content->alarm_lines = alarm_model_->Events();
}

void MainWindow::ShowOpenedChannels(ChannelTable* channels,
                                    std::vector<AlarmEvent>* current_lines) {
  const ArchivedTest& test = *OpenedTest();
  std::string error;
  // The table the test ran with: a test kept before channels had names shows them unnamed, a
  // latest test started by an older program the current table; an unreadable one is said.
  if (!LoadTestChannels(bench_.Archive(), db_, test, channel_table_, channels, &error)) {
    ShowMessage(this, QString::fromStdString(error));
  }
  QStringList names;
  for (int c = 1; c <= kChannelCount; ++c) names << QString::fromStdString(channels->DisplayName(c));
  chart_->SetChannelNames(names);
  chart_->SetChannelsInTable(ShownChannels(*channels));

  *current_lines = alarm_model_->Events();
  std::vector<AlarmEvent> lines;
  if (!LoadAlarmEvents(db_, test.latest ? 0 : test.id, &lines, &error)) {
    ShowMessage(this, QStringLiteral("读取报警记录失败: ") + QString::fromStdString(error));
  }
  alarm_model_->Set(std::move(lines));
  channel_view_->RefreshHeat(-1);
}

void MainWindow::ShowCurrentChannels(std::vector<AlarmEvent> current_lines) {
  alarm_model_->Set(std::move(current_lines));
  channel_view_->RefreshHeat(-1);
  ApplyChannelNames();
}

}  // namespace tcs::ui
