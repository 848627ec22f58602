// The names of the export files, and the export folder made on demand.
#include "reports/export_file.h"

#include "reports/export_dir.h"
#include "support/clock.h"
#include "support/log.h"
#include "support/log_names.h"

namespace tcs {

std::string ExportDoneText(const std::string& done, const std::string& file) {
  return done + "\n文件: " + file;
}

std::string ExportFileName(const std::string& app_dir, const LocalTime& now,
                           const std::string& suffix) {
  return ExportDir(app_dir) + "/" + FileTimeStamp(now) + suffix;
}

std::string ExportFileError(const std::string& file, const std::string& error) {
  return error.find(file) == std::string::npos ? file + ": " + error : error;
}

bool MakeExportDirOrLog(const std::string& app_dir, std::string* message) {
  std::string reason;
  if (MakeExportDir(app_dir, &reason)) return true;
  WriteLog("导出文件夹无法创建: " + ExportDir(app_dir), kErrorLog);
  *message = NoExportDirText(app_dir, reason);
  return false;
}

}  // namespace tcs
