// Test detail export: every cell of the data table, row after row, into a
// "_测试明细记录.csv" file in the export folder.
#pragma once

#include <string>
#include <vector>

#include "support/status_requests.h"
#include "reports/export_file.h"

namespace tcs {

constexpr const char* kDetailExported = "导出测试明细记录成功.";
// The box of the detail export and the test report when the data table has no reading.
constexpr const char* kNoReadingsToExport = "数据表中没有测试数据可以导出.";
constexpr const char* kDetailExportSuffix = "_测试明细记录.csv";

// The rows of cell texts the export reads, a block at a time: the window's data table
// (DataTableRows in grids/) or an archived test's (TestGridRows in archive/).
class GridRows {
 public:
  virtual ~GridRows() = default;
  virtual int RowCount() const = 0;
  virtual int ColumnCount() const = 0;
  // Replaces *cells with the texts of rows first .. first + count - 1, ColumnCount() per row.
  virtual void Read(int first, int count, std::vector<std::string>* cells) = 0;
};

// The export of every cell (all RowCount rows by all ColumnCount columns, headings and empty
// cells included) into ExportFileName(app_dir, kDetailExportSuffix), or the next free numbered
// name when that one is taken (an export never replaces a file): grid row r is line r + 1,
// column c field c + 1. When the cell in column 1 of row 1 is empty (no reading yet) the box
// kNoReadingsToExport; when the export folder cannot be made a log line and a box naming the
// folder and the reason.
//
// Requests: text "正在导出测试记录>>>>>>[file]", progress with the row count, reset, a step per
// row, then close and the success box naming the file. The status's stop flag is cleared first and looked at
// before each row and each cell; after a stop nothing more is sent and the file keeps what was
// written. Failures close the status window and show the error's own text in a box, and leave no
// file under the export's name (the rows go to a ".part" file that takes the name at the end).
// The file is named for the clock's time, and the test's report number when it has one.
ExportResult ExportTestDetail(const std::string& app_dir, const Clock& clock, GridRows& grid,
                              StatusRequests& status, const CellCheckHook& before_cell_check = {},
                              const std::string& report_number = "");

}  // namespace tcs
