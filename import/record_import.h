// The record import: a folder searched with everything below it, its information files
// applied first, then each record file written into olddata in one transaction of its own,
// with the progress shown through the status requests.
#pragma once

#include <string>
#include <vector>

#include "import/byte_source.h"
#include "store/config_cache.h"
#include "support/clock.h"
#include "support/status_requests.h"

namespace tcs {

class Database;

// The "except" line of a folder whose search failed.
constexpr const char* kFolderFailedLine = "文件夹异常,导入失败";
// The box at the end of a complete import.
constexpr const char* kImportDoneText = "导入完成。";
// Its first line when no record file was imported.
constexpr const char* kNothingImportedText = "没有导入任何记录文件。";

// A record file refused whole: most of its records have a time that cannot be one, so it is
// not a record file of the instrument.
struct RefusedFile {
  std::string path;
  long long records = 0;  // whole records in the file
};

// A committed record file of which records with an impossible time were skipped.
struct SkippedRecords {
  std::string path;
  long long count = 0;
  std::vector<long long> first;  // the numbers (from 1) of the first few
};

// A folder whose search ended early, with the reason.
struct FolderFailure {
  std::string folder;
  std::string reason;
};

struct ImportOutcome {
  bool stopped = false;    // the stop flag ended it; nothing after the stop was imported
  bool completed = false;  // the chosen folder was searched to its end (close and box sent)
  int files_imported = 0;  // files committed
  long long rows_imported = 0;
  long long records_skipped = 0;  // records of committed files already in olddata
  long long records_invalid = 0;  // records of committed files with an impossible time
  std::vector<SkippedRecords> invalid;   // per file, those records
  std::vector<RefusedFile> refused;      // files that are not record files: nothing stored
  std::vector<std::string> alarm_files;  // the instrument's alarm files, left alone
  std::vector<FolderFailure> failures;
  bool Succeeded() const { return completed && !stopped && failures.empty(); }
};

// The box at the end: "导入完成。" (or kNothingImportedText when no record file was
// imported), then the records already in the history, the records and files refused for
// impossible times and the alarm files left alone, each with the files they are in.
std::string ImportDoneText(const ImportOutcome& outcome);
// The "indata" line after a file's transaction was rolled back.
std::string RolledBackLine(const std::string& path, long long lines);
// The "indata" line of a file refused as not a record file.
std::string RefusedLine(const std::string& path, long long records, long long lines);

struct ImportOptions {
  SourceOpener open;  // empty: the files themselves
  Clock clock;        // the time written with each row
};

// The import of the folder and everything below it (the caller has cleared the status's stop flag).
// Within a folder: its information files, then its record files, then its subfolders, each
// group in the byte order of the names; the status window is closed and the end box
// (ImportDoneText) shown once, at the end of the chosen folder. A failure ends the search of
// its folder (its file rolled back, "文件夹异常,导入失败" in the "except" log); the parent
// folder goes on. Entries that are neither regular files nor folders are skipped, links are
// followed, and a folder already searched in this import is not searched again.
// The instrument's alarm file is not a record file: a file whose name says so
// (IsAlarmFileName), or whose length and first records do (IsAlarmFileByContent), is left
// alone and named in the outcome.
// The records are decoded with the folder's configuration cache (module count and decimals),
// which an information file met on the way changes.
ImportOutcome ImportFolder(Database& db, const std::string& folder, StatusRequests& status,
                           ConfigCache& config,
                           const ImportOptions& options = {});

// What one record file brought.
struct FileCounts {
  long long records = 0;  // whole records in the file
  long long rows = 0;     // rows written
  long long skipped = 0;  // records whose time and values were in olddata already
  long long invalid = 0;  // records whose time cannot be one (IsValidRecordTime): no row
  std::vector<long long> first_invalid;  // the numbers (from 1) of the first few of them
  bool refused = false;  // most records had an impossible time: rolled back, not a record file
};

// Imports one record file in a transaction of its own on a connection of one operation, the
// folder's connection closed meanwhile (it opens again at its next statement). A record whose time cannot be one is not stored; once such
// records are more than half of the file's records, the file is refused whole (rolled back,
// counts->refused) without reading further. A record whose time and readings (the unused
// channels empty) equal a row of olddata, one of this file's included, is skipped: no row, no
// "indata" line. True when the file was read to its end (committed, or refused), false when
// the status's stop flag ended it (rolled back). Throws ImportError on a failure, after the rollback.
// After a rollback one "indata" line says that the file's records were not kept.
bool Filein(Database& folder_db, const std::string& path, StatusRequests& status,
            const ConfigCache& config,
            const ImportOptions& options = {}, FileCounts* counts = nullptr);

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
