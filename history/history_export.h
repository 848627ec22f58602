// History export: every row of olddata, in id order, into a "_历史明细记录.csv" file in the
// export folder, read and written one row at a time.
#pragma once

#include <string>
#include <vector>

#include "support/status_requests.h"
#include "reports/export_file.h"

namespace tcs {

class Database;

constexpr const char* kNoHistoryToExport = "无历史记录可以导出.";
constexpr const char* kHistoryExported = "导出历史明细记录成功.";
constexpr const char* kHistoryExportSuffix = "_历史明细记录.csv";

// The export's first line: "ID", "记录时间", "导入时间", "CH1" .. "CH64".
std::vector<std::string> HistoryExportHeading();

// True only when the folder's connection says that olddata holds no row (a failing query
// counts as "maybe rows": the export itself then reports the error).
bool HistoryIsEmpty(Database& folder);

// The export of every history row into ExportFileName(app_dir, kHistoryExportSuffix), or the
// next free numbered name when that one is taken (an export never replaces a file). The
// database is app_dir + "ZEB_DATA.db", read through a connection of its own.
//
// The heading line comes first (HistoryExportHeading); row r after it is the r-th history row by
// id: field 1 the ID, 2 dtime, 3 dtime2, field 3 + n the text form of val n. A NULL or empty value
// is an empty field; fields after the last value that is there are left out, so a spreadsheet shows
// the same cells either way.
//
// Requests: text "正在导出历史记录>>>>>>[file]", progress with the row count, reset, a step per
// row, then close and the success box naming the file. An export folder that cannot be made
// gets a box naming it and the reason. The status's stop flag is cleared first and looked at before each
// row and each value cell; after a stop nothing more is sent and the file keeps what was
// written. Failures close the status window and show the error's own text in a box, and leave
// no file under the export's name (the rows go to a ".part" file that takes the name at the
// end).
// The file is named for the clock's time.
ExportResult ExportHistory(Database& folder, const std::string& app_dir, const Clock& clock,
                           StatusRequests& status,
                           const CellCheckHook& before_cell_check = {});

}  // namespace tcs
