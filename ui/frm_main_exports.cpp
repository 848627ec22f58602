// The main window's exports to CSV (test detail, history) and the history deletion.

#include "history/history_delete.h"
#include "history/history_export.h"
#include "reports/detail_export.h"
#include "support/app_dir.h"
#include "ui/frm_main.h"
#include "ui/blocking_call.h"
#include "ui/message_box.h"

namespace tcs::ui {

namespace {

// The window's data table as the detail export reads it from the long operation's worker:
// each block of rows is copied on the window's thread, where the table is changed, so the
// worker never reads the table while something writes it and the window stays free between
// blocks. The row count is the one at the start of the export.
class WindowTableRows : public GridRows {
 public:
  WindowTableRows(TFrmMain* window, int rows) : window_(window), rows_(rows) {}
  int RowCount() const override { return rows_; }
  int ColumnCount() const override { return DataTable::kColumns; }
  void Read(int first, int count, std::vector<std::string>* cells) override {
    BlockingCall(window_, [this, first, count, cells] {
      DataTableRows(window_->DataTableGrid()).Read(first, count, cells);
    });
  }

 private:
  TFrmMain* window_;
  int rows_;
};

}  // namespace

void TFrmMain::act4Execute() {
  if (RefuseWhileTesting(QString::fromUtf8(kExportRefusal))) return;
  if (OpenedTest() != nullptr) return ExportOpenedTest();  // frm_main_tests.cpp
  ProgressStop = false;
  // No reading yet: nothing happens.
  if (data_table_.Cell(1, 1).empty()) return;
  const int rows = data_table_.RowCount();
  const std::string app_dir = AppDir();
  StartLongOperation([this, rows, app_dir](StatusRequests& status) {
    WindowTableRows grid(this, rows);
    ExportTestDetail(app_dir, grid, status);
  });
}

void TFrmMain::act9Execute() {
  if (RefuseWhileTesting(QString::fromUtf8(kExportRefusal))) return;
  ProgressStop = false;
  // Answered at once when the table is empty; the export asks again in its own snapshot.
  if (HistoryIsEmpty()) {
    ShowMessage(this, QString::fromUtf8(kNoHistoryToExport));
    return;
  }
  const std::string app_dir = AppDir();
  StartLongOperation([app_dir](StatusRequests& status) { ExportHistory(app_dir, status); });
}

void TFrmMain::act6Execute() {
  if (!Confirm(this, QString::fromUtf8(kHistoryDeleteQuestion))) return;
  if (DeleteHistory()) ShowMessage(this, QString::fromUtf8(kHistoryDeleted));
}

}  // namespace tcs::ui
