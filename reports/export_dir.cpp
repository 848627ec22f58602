// The folder of every export, and the time stamp that begins each export's file name.
#include "reports/export_dir.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace tcs {

std::string ExportDir(const std::string& app_dir) { return app_dir + "导出数据"; }

std::string FileTimeStamp(const LocalTime& t) {
  char text[32];
  std::snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

bool MakeExportDir(const std::string& app_dir) {
  const std::filesystem::path dir(ExportDir(app_dir));
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return true;
  std::filesystem::create_directories(dir, ec);
  return std::filesystem::is_directory(dir, ec);
}

}  // namespace tcs
