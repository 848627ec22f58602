// The record import: a folder searched with everything below it, its information files
// applied first, then each record file written into olddata in one transaction of its own,
// with the progress shown through the status requests.
#pragma once

#include <string>
#include <vector>

#include "import/byte_source.h"
#include "live/status_requests.h"

namespace tcs {

// The "except" line of a folder whose search failed.
constexpr const char* kFolderFailedLine = "文件夹异常,导入失败";
// The box at the end of a complete import.
constexpr const char* kImportDoneText = "导入完成。";

// That box: "导入完成。", and when records were skipped a line that says how many.
std::string ImportDoneText(long long records_skipped);
// The "indata" line after a file's transaction was rolled back.
std::string RolledBackLine(const std::string& path, long long lines);

// A folder whose search ended early, with the reason.
struct FolderFailure {
  std::string folder;
  std::string reason;
};

struct ImportOutcome {
  bool stopped = false;    // ProgressStop ended it; nothing after the stop was imported
  bool completed = false;  // the chosen folder was searched to its end (close and box sent)
  int files_imported = 0;  // files committed
  long long rows_imported = 0;
  long long records_skipped = 0;  // records of committed files already in olddata
  std::vector<FolderFailure> failures;
  bool Succeeded() const { return completed && !stopped && failures.empty(); }
};

struct ImportOptions {
  SourceOpener open;  // empty: the files themselves
};

// The import of the folder and everything below it (the caller has cleared ProgressStop).
// Within a folder: its information files, then its record files, then its subfolders, each
// group in the byte order of the names; the status window is closed and "导入完成。" shown
// once, at the end of the chosen folder. A failure ends the search of its folder (its file
// rolled back, "文件夹异常,导入失败" in the "except" log); the parent folder goes on.
// Entries that are neither regular files nor folders are skipped, links are followed, and a
// folder already searched in this import is not searched again.
ImportOutcome ImportFolder(const std::string& folder, StatusRequests& status,
                           const ImportOptions& options = {});

// What one committed record file brought.
struct FileCounts {
  long long rows = 0;     // rows written
  long long skipped = 0;  // records whose time and values were in olddata already
};

// Imports one record file in a transaction of its own on a DirectConnection, the shared
// connection closed meanwhile. A record whose time and readings (the unused channels empty)
// equal a row of olddata, one of this file's included, is skipped: no row, no "indata" line.
// True when committed, false when ProgressStop ended it (rolled back). Throws ImportError on a
// failure, after the rollback. After a rollback one "indata" line says that the file's
// records were not kept.
bool Filein(const std::string& path, StatusRequests& status, const ImportOptions& options = {},
            FileCounts* counts = nullptr);

// What the window does once the import has ended, so that it is never left open: after a
// failure the status window is closed and a box names the failed folders; after a stop a
// status window that a late request opened again is closed.
void ReportImportEnd(const ImportOutcome& outcome, StatusRequests& status);
// The text of that box.
std::string ImportFailureText(const ImportOutcome& outcome);

// The insert of one record with `channels` readings: dtime, val1..valN, dtime2, the readings
// bound as their texts and stored as numbers, exactly as unquoted literals would be.
std::string InsertSql(int channels);
// The duplicate check of one record bound as the insert is: a row of the same dtime (found
// through the range index) with the same readings and nothing in the unused value columns.
std::string DuplicateSql(int channels);

}  // namespace tcs
