// The main window's exports to CSV (test detail, history) and the history deletion.

#include "grids/data_table_rows.h"
#include "grids/report_content.h"
#include "history/history_delete.h"
#include "history/history_export.h"
#include "reports/detail_export.h"
#include "acquisition/bench.h"
#include "ui/frm_main.h"
#include "ui/status_window.h"
#include "ui/blocking_call.h"
#include "ui/curve_chart.h"
#include "ui/message_box.h"

namespace tcs::ui {

namespace {

// The window's data table as the detail export reads it from the long operation's worker:
// each block of rows is copied on the window's thread, where the table is changed, so the
// worker never reads the table while something writes it and the window stays free between
// blocks. Rows that left the table's memory are read back from newdata there, as the view
// shows them. The row count is the one at the start of the export.
class WindowTableRows : public GridRows {
 public:
  WindowTableRows(MainWindow* window, int rows) : window_(window), rows_(rows) {}
  int RowCount() const override { return rows_; }
  int ColumnCount() const override { return DataTable::kColumns; }
  void Read(int first, int count, std::vector<std::string>* cells) override {
    BlockingCall(window_->Inbox(), [this, first, count, cells] {
      DataTableRows(window_->DataTableGrid()).Read(first, count, cells);
    });
  }

 private:
  MainWindow* window_;
  int rows_;
};

}  // namespace

void MainWindow::StartExport(
    const std::function<bool()>& nothing_to_export, const char* nothing_text,
    std::function<void(const std::string& app_dir, const Clock& clock, StatusRequests&)>
        export_work) {
  if (RefuseWhileTesting(QString::fromUtf8(kExportRefusal))) return;
  if (OpenedTest() != nullptr) return ExportOpenedTest();  // frm_main_tests.cpp
  status_->StopFlag() = false;
  if (nothing_to_export()) {
    if (nothing_text != nullptr && *nothing_text != '\0') {
      ShowMessage(this, QString::fromUtf8(nothing_text));
    }
    return;
  }
  const std::string app_dir = bench_.Folder();
  const Clock clock = bench_.Time();
  StartLongOperation([app_dir, clock, work = std::move(export_work)](StatusRequests& status) {
    work(app_dir, clock, status);
  });
}

void MainWindow::OnDetailExport() {
  // No reading yet: a box says so. The row count is the one at the start.
  const int rows = data_table_.RowCount();
  const std::string report_number = ReportFieldsFrom(channel_list_).report_number;
  StartExport(
      [this] { return data_table_.Cell(1, 1).empty(); }, kNoReadingsToExport,
      [this, rows, report_number](const std::string& app_dir, const Clock& clock,
                                  StatusRequests& status) {
        WindowTableRows grid(this, rows);
        ExportTestDetail(app_dir, clock, grid, status, {}, report_number);
      });
}

void MainWindow::OnHistoryExport() {
  // Answered at once when the table is empty; the export asks again in its own snapshot.
  StartExport([this] { return HistoryIsEmpty(db_); }, kNoHistoryToExport,
              [this](const std::string& app_dir, const Clock& clock, StatusRequests& status) {
                ExportHistory(db_, app_dir, clock, status);
              });
}

void MainWindow::OnHistoryDelete() {
  if (!Confirm(this, QString::fromUtf8(kHistoryDeleteQuestion))) return;
  if (!DeleteHistory(db_)) return;
  chart_->HistoryDeleted();  // a chart of the deleted history shows nothing any more
  ShowMessage(this, QString::fromUtf8(kHistoryDeleted));
}

}  // namespace tcs::ui
