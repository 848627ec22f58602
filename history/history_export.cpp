// History export: olddata streamed in id order into comma-separated text.
#include "history/history_export.h"

#include <strings.h>

#include <vector>

#include "reports/export_dir.h"
#include "store/database.h"
#include "support/csv_writer.h"

namespace tcs {

namespace {

constexpr int kValueColumns = 64;

// Matches names without regard to case, so "id" finds "ID"; returns -1 when the result has no such
// column.
int FindColumn(const Statement& rows, const std::string& name) {
  for (int i = 0; i < rows.ColumnCount(); ++i) {
    if (strcasecmp(rows.ColumnName(i).c_str(), name.c_str()) == 0) return i;
  }
  return -1;
}

}  // namespace

// Three fixed headings and then CH1 to CH64, 67 in all: one for each field a row can hold.
std::vector<std::string> HistoryExportHeading() {
  std::vector<std::string> heading = {"ID", "记录时间", "导入时间"};
  for (int n = 1; n <= kValueColumns; ++n) heading.push_back("CH" + std::to_string(n));
  return heading;
}

bool HistoryIsEmpty(Database& folder) {
  try {
    // Eof right after the query means olddata has no row; limit 1 stops at the first row.
    return folder.Query("select 1 as n from olddata limit 1").Eof();
  } catch (const DbError& e) {
    LogSqlFailure(e);
    // A failure answers "not empty", so the export still runs and reports the error itself.
    return false;
  }
}

ExportResult ExportHistory(Database& folder, const std::string& app_dir, const Clock& clock,
                           StatusRequests& status,
                           const CellCheckHook& before_cell_check) {
  // Cleared first so that a stop left over from an earlier operation does not end this export at
  // once.
  status.StopFlag() = false;
  ExportResult result;
  bool status_shown = false;
  CsvWriter out;
  // Shared exit for failures: drops the partial output, records the error, closes the status
  // window only once it has been shown, and shows the error text.
  auto fail = [&](const std::string& error) {
    out.Discard();
    result.end = ExportResult::kFailed;
    result.error = error;
    if (status_shown) status.StatusClose();
    status.Message(error);
    return result;
  };

  try {
    // A connection separate from the folder's; the transaction keeps the count and the later
    // select on one state of the table.
    Database db = folder.OpenOperation();
    // One read transaction: the count and the rows come from the same state of the table.
    db.BeginTransaction();
    long long count = 0;
    {
      Statement counter = db.Prepare("select count(*) from olddata");
      if (counter.Step()) count = counter.Int(0);
    }
    // An empty table returns before the export folder or a file is made.
    if (count == 0) {
      status.Message(kNoHistoryToExport);
      result.end = ExportResult::kNothing;
      return result;
    }

    if (!MakeExportDirOrLog(app_dir, &result.error)) {
      result.end = ExportResult::kNoFolder;
      status.Message(result.error);
      return result;
    }
    // The name of this second, or the next free one: an export never replaces a file.
    result.file = ExportFileName(app_dir, clock.Now(), kHistoryExportSuffix);
    if (!out.Open(result.file)) return fail(ExportFileError(result.file, out.Error()));
    // The writer's own path is used from here on, since it may differ from the name asked for; it
    // is read again after Close.
    result.file = out.Path();

    status.StatusText("正在导出历史记录>>>>>>[" + result.file + "]");
    status_shown = true;
    status.StatusProgress(std::to_string(count));
    status.StatusReset();

    Statement rows = db.Prepare("select * from olddata order by id");
    const int id_column = FindColumn(rows, "ID");
    const int dtime_column = FindColumn(rows, "dtime");
    const int dtime2_column = FindColumn(rows, "dtime2");
    // Indexed by channel number n, with slot 0 unused; a value column that the table lacks stays
    // -1 and reads as empty.
    std::vector<int> value_columns(kValueColumns + 1, -1);
    for (int n = 1; n <= kValueColumns; ++n) {
      value_columns[n] = FindColumn(rows, "val" + std::to_string(n));
    }

    out.Row(HistoryExportHeading());
    long long r = 0;
    bool stopped = false;
    while (!stopped && rows.Step()) {
      if (status.StopFlag()) {
        stopped = true;
        break;
      }
      ++r;
      out.Field(rows.Text(id_column));
      out.Field(rows.Text(dtime_column));
      out.Field(rows.Text(dtime2_column));
      // Empty values are counted, not written, and are emitted only when a later value is present.
      // For example, val1 "5", val2 empty, val3 "7" and the rest empty give "5", "", "7" and no
      // field after.
      int skipped = 0;  // empty value columns not yet written as fields
      for (int n = 1; n <= kValueColumns; ++n) {
        // The hook gets row r and field index 3 + n before each value cell's stop check.
        if (before_cell_check) before_cell_check(r, 3 + n);
        if (status.StopFlag()) {
          stopped = true;
          break;
        }
        const int column = value_columns[n];
        const DbValue value = column < 0 ? DbValue() : rows.Value(column);
        if (!value || value->empty()) {
          ++skipped;
          continue;
        }
        for (; skipped > 0; --skipped) out.Field("");
        out.Field(*value);
      }
      // A stop inside the value loop leaves the row without EndRow, and result.rows stays at the
      // last whole row.
      if (stopped) break;
      out.EndRow();
      // The write error is checked after each row, so a failing write ends the export at that row.
      if (!out.Error().empty()) return fail(ExportFileError(result.file, out.Error()));
      result.rows = r;
      status.StatusStep(1);
    }
    // Close also runs after a stop, so the rows written so far stay in the file.
    if (!out.Close()) return fail(ExportFileError(result.file, out.Error()));
    result.file = out.Path();
    // A stopped export returns without closing the status window or showing a box.
    if (stopped) {
      result.end = ExportResult::kStopped;
      return result;
    }
  } catch (const DbError& e) {
    return fail(e.what());
  }
  result.end = ExportResult::kDone;
  status.StatusClose();
  status.Message(ExportDoneText(kHistoryExported, result.file));
  return result;
}

}  // namespace tcs
