// The files the exports write into the export folder: their names from the local time, and
// how an export ended.
#pragma once

#include <functional>
#include <string>

#include "support/clock.h"

namespace tcs {

// The success box of an export: its text, then the file written.
std::string ExportDoneText(const std::string& done, const std::string& file);

// ExportDir + "/" + the local time as yyyymmddhhnnss + suffix: the name an export asks for. The
// writers never replace a file: when the name is taken they write under the next free one,
// "_2", "_3" … before the extension (NumberedName, support/unique_file.h).
// With a report number, "_" + its file-name-safe form (ReportNumberPart) goes before the
// suffix's extension: "20261213175217_测试报告_RW-2026-001.xls", so that the file finds its test.
std::string ExportFileName(const std::string& app_dir, const LocalTime& now,
                           const std::string& suffix, const std::string& report_number = "");

// The report number as part of a file name: "" for a number of blanks only; otherwise "_" and
// the number without blanks around, each character that a file name cannot hold on the benches'
// systems (/ \ : * ? " < > |, control characters) and each blank as "_", at most 64 bytes
// (cut between characters), without dots at its end.
std::string ReportNumberPart(const std::string& report_number);

// The error's own text, naming the file when the text does not.
std::string ExportFileError(const std::string& file, const std::string& error);

// Makes the export folder when it is missing; when it cannot be made, false with the box's
// text (NoExportDirText) in *message, after a log line naming the folder.
bool MakeExportDirOrLog(const std::string& app_dir, std::string* message);

struct ExportResult {
  enum End {
    kDone,      // every row written, the file closed, the success box shown
    kStopped,   // the stop button: the file keeps the rows written so far
    kNothing,   // nothing to export (the box said so); no file
    kNoFolder,  // the export folder could not be made; the box showed `error`; no file
    kFailed,    // the error box showed `error`; nothing is left under the file's name
  };
  End end = kNothing;
  std::string file;    // the export file, once it has a name (the one it took)
  long long rows = 0;  // rows written completely
  std::string error;   // the box's text for kNoFolder and kFailed
};

// Called before the stop flag is looked at for a cell, with the cell's sheet row and column
// (both from 1). Tests press the stop button at a chosen cell with it.
using CellCheckHook = std::function<void(long long row, int column)>;

}  // namespace tcs
