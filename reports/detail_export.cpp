// Test detail export: the data table's cells into comma-separated text.
#include "reports/detail_export.h"

#include <algorithm>

#include "reports/export_dir.h"
#include "support/csv_writer.h"

namespace tcs {

namespace {

// Rows read from the grid at once: few enough that a read on the window's thread is short.
constexpr int kBlockRows = 256;

}  // namespace

ExportResult ExportTestDetail(const std::string& app_dir, const Clock& clock, GridRows& grid,
                              StatusRequests& status, const CellCheckHook& before_cell_check,
                              const std::string& report_number) {
  // Cleared first so that a stop pressed during an earlier export does not end this one.
  status.StopFlag() = false;
  ExportResult result;
  const int row_count = grid.RowCount();
  const int columns = grid.ColumnCount();

  std::vector<std::string> cells;
  // Reads grid row 1, the row after row 0, and checks its cell at index 1; the size test guards
  // that index when Read gives fewer cells.
  grid.Read(1, 1, &cells);
  if (row_count < 2 || columns < 2 || cells.size() < 2 || cells[1].empty()) {
    result.end = ExportResult::kNothing;
    status.Message(kNoReadingsToExport);
    return result;
  }

  // The folder is made only once there is something to export.
  if (!MakeExportDirOrLog(app_dir, &result.error)) {
    result.end = ExportResult::kNoFolder;
    status.Message(result.error);
    return result;
  }
  // The name of this second, or the next free one: an export never replaces a file.
  result.file = ExportFileName(app_dir, clock.Now(), kDetailExportSuffix, report_number);
  CsvWriter out;
  bool status_shown = false;
  // Every failure path discards the partial output, closes the status window only if it was
  // opened, shows the error and returns a copy of result.
  auto fail = [&](const std::string& error) {
    out.Discard();
    result.end = ExportResult::kFailed;
    result.error = ExportFileError(result.file, error);
    if (status_shown) status.StatusClose();
    status.Message(result.error);
    return result;
  };
  if (!out.Open(result.file)) return fail(out.Error());
  // The writer may have taken the next free numbered name, so the file name is read back from it.
  result.file = out.Path();

  status.StatusText("正在导出测试记录>>>>>>[" + result.file + "]");
  status_shown = true;
  status.StatusProgress(std::to_string(row_count));
  status.StatusReset();

  bool stopped = false;
  // Blocks of kBlockRows rows: 600 rows are read as 0..255, 256..511 and 512..599 (count 88).
  for (int first = 0; first < row_count && !stopped; first += kBlockRows) {
    const int count = std::min(kBlockRows, row_count - first);
    if (status.StopFlag()) {
      stopped = true;
      break;
    }
    grid.Read(first, count, &cells);
    for (int i = 0; i < count && !stopped; ++i) {
      if (status.StopFlag()) {
        stopped = true;
        break;
      }
      const int r = first + i;
      for (int c = 0; c < columns; ++c) {
        // The hook gets 1-based coordinates and runs before the flag check, so a test can stop at
        // one exact cell.
        if (before_cell_check) before_cell_check(r + 1, c + 1);
        if (status.StopFlag()) {
          stopped = true;
          break;
        }
        // The block holds count rows of columns cells each, so row i, column c is at i * columns +
        // c.
        out.Field(cells[static_cast<size_t>(i) * columns + c]);
      }
      // A row stopped part way gets no EndRow, and result.rows counts only rows that were ended.
      if (stopped) break;
      out.EndRow();
      if (!out.Error().empty()) return fail(out.Error());
      result.rows = r + 1;
      status.StatusStep(1);
    }
  }
  // The file is closed on a stop too, so the rows written stay; the path is read again because
  // closing gives the file its final name.
  if (!out.Close()) return fail(out.Error());
  result.file = out.Path();
  // After a stop, neither StatusClose nor a box is sent.
  if (stopped) {
    result.end = ExportResult::kStopped;
    return result;
  }
  result.end = ExportResult::kDone;
  status.StatusClose();
  status.Message(ExportDoneText(kDetailExported, result.file));
  return result;
}

}  // namespace tcs
