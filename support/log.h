// The diagnostic log: one time-stamped line per call in Log/yyyy/m/yyyy-mm-dd__name.log.
#pragma once

#include <string>

#include "support/clock.h"

namespace tcs {

// The folder of that day's log files: app_dir + "Log/yyyy/m" (no trailing separator).
std::string LogFolder(const std::string& app_dir, const LocalTime& day);
// The name of that day's file of the log `name`: "yyyy-mm-dd__name.log".
std::string LogFileName(const std::string& name, const LocalTime& day);

// Appends "[yyyy-mm-dd hh:mm:ss:zzz] " + text + CR LF to today's file of that name under
// AppDir(), the text converted from UTF-8 to code page 936. Removes Log/<year-2> first.
// Safe from any thread; never throws and never reports a failure.
void WriteLog(const std::string& text, const std::string& name);

// Deletes a folder and everything in it; true when the folder is gone (or never was).
bool DeleteFolderTree(const std::string& folder);

}  // namespace tcs
