// The folder of every export, and the time stamp that begins each export's file name.
#pragma once

#include <string>

#include "support/clock.h"

namespace tcs {

// app_dir + "导出数据" (no trailing separator).
std::string ExportDir(const std::string& app_dir);

// The local time as "yyyymmddhhnnss": 14 digits, year to second.
std::string FileTimeStamp(const LocalTime& t);

// Creates the export folder with any missing parents when it does not exist; false when it
// still is not there afterwards, with the reason in *reason when it is given.
bool MakeExportDir(const std::string& app_dir, std::string* reason = nullptr);

// The box for an export folder that cannot be made: the folder and the reason.
std::string NoExportDirText(const std::string& app_dir, const std::string& reason);

}  // namespace tcs
