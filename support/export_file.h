// The export folder and the files written into it: names from the local time, and how an
// export ended.
#pragma once

#include <functional>
#include <string>

namespace tcs {

// app_dir + "导出数据": the folder of every export (app_dir ends with '/').
std::string ExportDir(const std::string& app_dir);

// Creates the export folder with any missing parents when it is not there. False with the
// reason in *error when it is still not a folder afterwards.
bool MakeExportDir(const std::string& app_dir, std::string* error);

// ExportDir + "/" + the local time as yyyymmddhhnnss + suffix.
std::string ExportFileName(const std::string& app_dir, const std::string& suffix);

struct ExportResult {
  enum End {
    kDone,      // every row written, the file closed, the success box shown
    kStopped,   // the stop button: the file keeps the rows written so far
    kNothing,   // nothing to export (the box said so where there is one); no file
    kNoFolder,  // the export folder could not be made; no file, no box
    kFailed,    // the error box showed `error`; a file may hold the rows written before
  };
  End end = kNothing;
  std::string file;    // the export file, once it has a name
  long long rows = 0;  // rows written completely
  std::string error;   // why, for kNoFolder and kFailed
};

// Called before the stop flag is looked at for a cell, with the cell's sheet row and column
// (both from 1). Tests press the stop button at a chosen cell with it.
using CellCheckHook = std::function<void(long long row, int column)>;

}  // namespace tcs
