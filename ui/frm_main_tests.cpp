// The main window's test records: the browser, an archived test opened read-only in the grids
// and the chart, its report and detail export, and the way back to the current test.
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "archive/archive_report.h"
#include "archive/archive_rows.h"
#include "archive/archive_schema.h"
#include "archive/archive_tests.h"
#include "acquisition/bench.h"
#include "grids/report_content.h"
#include "reports/detail_export.h"
#include "reports/test_report.h"
#include "support/clock.h"
#include "support/log.h"
#include "support/log_names.h"
#include "ui/alarm_list.h"
#include "ui/chart_picture.h"
#include "ui/curve_chart.h"
#include "ui/frm_main.h"
#include "ui/status_window.h"
#include "ui/frm_tests.h"
#include "ui/grid_models.h"
#include "ui/grid_views.h"
#include "ui/long_operation.h"
#include "ui/message_box.h"
#include "ui/qt_text.h"
#include "ui/report_picture.h"
#include "ui/workbook_pdf.h"

namespace tcs::ui {

namespace {


QString TestName(const ArchivedTest& test) {
  return (test.latest ? QStringLiteral("最新测试 #%1 ") : QStringLiteral("测试记录 #%1 "))
             .arg(test.id) +
         Q(test.started);
}

}  // namespace

struct MainWindow::Opened {
  ArchivedTest test;
  std::vector<std::string> statistics;  // "max,min,ave" per channel
  // The current test's grids while the archived one is shown in their place.
  ChannelList channel_list;
  ValueMap value_map;
  DataTable data_table;
  int chart_series = 0;  // curves the chart showed before
  bool read_error_shown = false;
  ChannelTable channels;  // the names and limits the test was kept with
  std::vector<AlarmEvent> alarm_lines;  // the current test's, while this one is shown
};

void MainWindow::OpenedDeleter::operator()(Opened* opened) const { delete opened; }

const ArchivedTest* MainWindow::OpenedTest() const { return opened_ ? &opened_->test : nullptr; }

QWidget* MainWindow::BuildTestBanner() {
  banner_ = new QWidget;
  banner_->setObjectName(QStringLiteral("pnlTest"));
  banner_->setAutoFillBackground(true);
  QPalette palette = banner_->palette();
  palette.setColor(QPalette::Window, QColor(255, 244, 200));
  banner_->setPalette(palette);
  auto* row = new QHBoxLayout(banner_);
  row->setContentsMargins(8, 4, 8, 4);
  banner_label_ = new QLabel;
  banner_label_->setObjectName(QStringLiteral("lblTest"));
  auto* back = new QPushButton(QStringLiteral("返回当前测试"));
  back->setObjectName(QStringLiteral("btnCurrentTest"));
  connect(back, &QPushButton::clicked, this, &MainWindow::CloseArchivedTest);
  row->addWidget(banner_label_, 1);
  row->addWidget(back);
  banner_->hide();
  return banner_;
}

void MainWindow::UpdateTitle() {
  QString title =
      QStringLiteral("多路温度巡检 [") + FileVersionText(TCSCAN_VERSION) + QStringLiteral("]");
  if (opened_) title += QStringLiteral(" — ") + TestName(opened_->test) + QStringLiteral(" (只读)");
  setWindowTitle(title);
}

void MainWindow::OnTestRecords() {
  if (!bench_.Archive().Usable()) {
    ShowMessage(this, Q(bench_.Archive().Problem()));
    return;
  }
  TestRecordsDialog dialog(db_, bench_.Archive(), this);
  dialog.SetOpener([this](long long id, std::string* error) { return OpenArchivedTest(id, error); });
  dialog.SetBeforeDelete([this](const std::vector<long long>& ids) {
    if (opened_ && std::find(ids.begin(), ids.end(), opened_->test.id) != ids.end()) {
      CloseArchivedTest();
    }
  });
  std::string error;
  if (!dialog.Reload(&error)) {
    ShowMessage(this, Q(error));
    return;
  }
  if (opened_) dialog.Select({opened_->test.id});
  dialog.exec();
}

bool MainWindow::OpenArchivedTest(long long id, std::string* error) {
  if (bench_.Acquisition().running.load() != 0 || acquisition_running_) {
    *error = "请先停止测试后再打开测试记录.";
    return false;
  }
  if (long_op_->Busy()) {
    *error = "请等待当前操作结束后再打开测试记录.";
    return false;
  }
  auto next = std::unique_ptr<Opened, OpenedDeleter>(new Opened);
  if (!ReadTest(bench_.Archive(), db_, id, &next->test, error)) return false;
  const ArchivedTest& test = next->test;
  if (!TestStatistics(db_, test, &next->statistics, error)) return false;
  TestReading last;
  bool has_last = false;
  if (test.rows > 0) {
    TestReadings readings(db_);
    if (!readings.Open(test, test.rows - 1)) {
      *error = readings.Error();
      return false;
    }
    has_last = readings.Next(&last);
    if (readings.Failed()) {
      *error = readings.Error();
      return false;
    }
  }

  // The current test's grids are kept aside (once, however many tests are opened meanwhile).
  if (opened_) {
    std::swap(next->channel_list, opened_->channel_list);
    std::swap(next->value_map, opened_->value_map);
    std::swap(next->data_table, opened_->data_table);
    next->chart_series = opened_->chart_series;
  } else {
    std::swap(next->channel_list, channel_list_);
    std::swap(next->value_map, value_map_);
    std::swap(next->data_table, data_table_);
    next->chart_series = chart_->SeriesCount();
  }
  opened_ = std::move(next);
  ShowOpenedChannels(&opened_->channels, &opened_->alarm_lines);

  const int channels = std::clamp(test.ChannelCount(), 0, 64);
  channel_list_ = ChannelList();
  channel_list_.LayOut(test.module_count, &opened_->channels);
  PutReportFields(test.fields, &channel_list_);
  for (int c = 0; c < channels && c < static_cast<int>(opened_->statistics.size()); ++c) {
    channel_list_.SetCell(1, ChannelList::ChannelRow(c), opened_->statistics[c]);
  }

  value_map_ = ValueMap();
  for (int k = 0; k < 8; ++k) {
    for (int c = 0; c < 8; ++c) {
      value_map_.SetCell(c, 2 * k,
                         opened_->channels.DisplayName(8 * k + c + 1) + "    " +
                             test.sensor_types[k] + "    " + "℃");
      const int n = 8 * k + c;
      if (has_last && n < channels && last.present[n]) {
        value_map_.SetCell(ValueMap::ValueColumn(n), ValueMap::ValueRow(n),
                           ReadingText(last.values[n], test.decimals));
      }
    }
  }

  // The rows are read from the archive as they are shown, a block at a time.
  data_table_ = DataTable();
  data_table_.LayOutHeadings(test.module_count, &opened_->channels);
  const int rows = TestGridRows(db_, test).RowCount();
  auto* model = qobject_cast<DataTableModel*>(data_view_->model());
  model->SetRowReader(
      [this, test, names = opened_->channels](int first, int count,
                                              std::vector<std::string>* cells) {
        // A reader of its own each time: no read stays open between blocks. The headings are
        // named from the table the test ran with, as the current test's are.
        TestGridRows block(db_, test, &names);
        block.Read(first, count, cells);
        if (block.Error().empty() || !opened_ || opened_->read_error_shown) return;
        opened_->read_error_shown = true;
        WriteLog(block.Error(), kDatabaseErrorLog);
        const QString text = QStringLiteral("读取测试记录失败: ") + Q(block.Error());
        QTimer::singleShot(0, this, [this, text] { ShowMessage(this, text); });
      },
      rows);
  // The first reading after each loss of the instrument is marked, as it was during the test.
  model->SetReaderGaps(InstrumentGaps(alarm_model_->Events()));

  channel_view_->RefreshAll();
  value_view_->RefreshAll();
  data_view_->RefreshAll();
  data_view_->scrollToTop();
  chart_refresh_timer_->stop();
  chart_->ShowSource(TestChartSource(db_, test), channels);

  banner_label_->setText(QStringLiteral("正在查看%1 至 %2，%3行，只读；报告字段可修改，导出时保存。")
                             .arg(TestName(test), Q(test.ended))
                             .arg(test.rows));
  banner_->show();
  UpdateTitle();
  return true;
}

void MainWindow::CloseArchivedTest() {
  if (!opened_) return;
  std::swap(channel_list_, opened_->channel_list);
  std::swap(value_map_, opened_->value_map);
  std::swap(data_table_, opened_->data_table);
  const int series = opened_->chart_series;
  std::vector<AlarmEvent> alarm_lines = std::move(opened_->alarm_lines);
  opened_.reset();
  ShowCurrentChannels(std::move(alarm_lines));
  qobject_cast<DataTableModel*>(data_view_->model())->SetRowReader({}, 0);
  channel_view_->RefreshAll();
  value_view_->RefreshAll();
  data_view_->RefreshAll();
  // The chart shows the current test's readings again (they are newdata's).
  if (series > 0) {
    chart_->RebuildSeries(series);
  } else {
    chart_->clearGraphs();
    chart_->replot();
  }
  banner_->hide();
  UpdateTitle();
}

bool MainWindow::SaveOpenedFields() {
  const ReportFields fields = ReportFieldsFrom(channel_list_);
  if (fields == opened_->test.fields) return true;
  std::string error;
  if (!UpdateReportFields(bench_.Archive(), db_, opened_->test.id, fields, &error)) {
    ShowMessage(this, QStringLiteral("无法保存测试记录的报告字段: ") + Q(error));
    return false;
  }
  opened_->test.fields = fields;
  return true;
}

void MainWindow::ReportOpenedTest(bool pdf) {
  if (opened_->test.rows == 0) {  // no reading: a box says so, as for the current test
    ShowMessage(this, QString::fromUtf8(kNoReadingsToExport));
    return;
  }
  if (!SaveOpenedFields()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The test's rows drawn off screen at the report's size, with the curves left shown: the
  // same picture as tcscan-cli report's, whatever the chart's size on screen.
  const std::string picture = ChartPicturePath(bench_.Folder());
  const int channels = std::clamp(opened_->test.ChannelCount(), 0, 64);
  QString picture_error;
  if (!SaveReportPictureOf(TestChartSource(db_, opened_->test), ReportChannelsOf(*chart_, channels),
                           QString::fromStdString(picture), &picture_error)) {
    QApplication::restoreOverrideCursor();
    ShowMessage(this, picture_error);
    return;
  }
  TestReportContent content = ReportContentOf(opened_->test, opened_->statistics, company_info_);
  AddChannelSheet(opened_->test, opened_->channels, &content);
  const TestReportResult result =
      pdf ? WriteTestReportPdf(bench_.Folder(), bench_.Time().Now(), content, picture,
                               SaveWorkbookPdf)
          : WriteTestReport(bench_.Folder(), bench_.Time().Now(), content, picture);
  QApplication::restoreOverrideCursor();
  const std::string message = TestReportMessage(result);
  if (!message.empty()) ShowMessage(this, QString::fromStdString(message));
}

void MainWindow::ExportOpenedTest() {
  status_->StopFlag() = false;
  if (opened_->test.rows == 0) {  // no reading: a box says so, as for the current test
    ShowMessage(this, QString::fromUtf8(kNoReadingsToExport));
    return;
  }
  if (!SaveOpenedFields()) return;
  const ArchivedTest test = opened_->test;
  const ChannelTable names = opened_->channels;
  const std::string app_dir = bench_.Folder();
  const Clock clock = bench_.Time();
  StartLongOperation([this, test, names, app_dir, clock](StatusRequests& status) {
    TestGridRows grid(db_, test, &names);
    ExportTestDetail(app_dir, clock, grid, status, {}, test.fields.report_number);
    if (!grid.Error().empty()) {
      WriteLog(grid.Error(), kDatabaseErrorLog);
      status.Message("读取测试记录失败，导出的文件不完整: " + grid.Error());
    }
  });
}

}  // namespace tcs::ui
