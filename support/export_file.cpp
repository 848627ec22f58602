// The export folder and the names of the export files.
#include "support/export_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "support/clock.h"

namespace tcs {

// No separator is added, so app_dir must already end with '/', as AppDir returns it.
std::string ExportDir(const std::string& app_dir) { return app_dir + "导出数据"; }

bool MakeExportDir(const std::string& app_dir, std::string* error) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::u8path(ExportDir(app_dir));
  std::error_code ec;
  // A folder that already exists is accepted without any attempt to create it.
  if (fs::is_directory(dir, ec)) return true;
  fs::create_directories(dir, ec);
  std::error_code again;
  // The result is judged by a second look, so a folder made meanwhile by someone else also counts
  // and ec alone does not decide failure.
  if (fs::is_directory(dir, again)) return true;
  *error = ExportDir(app_dir) + ": " + (ec ? ec.message() : std::string("not a folder"));
  return false;
}

std::string ExportFileName(const std::string& app_dir, const std::string& suffix) {
  const LocalTime t = Now();
  char stamp[32];
  // The stamp has whole seconds only, so two names made within one second are the same.
  std::snprintf(stamp, sizeof(stamp), "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return ExportDir(app_dir) + "/" + stamp + suffix;
}

}  // namespace tcs
