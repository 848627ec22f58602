// The folder of every export, and the time stamp that begins each export's file name.
#include "reports/export_dir.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "support/errno_text.h"

namespace tcs {

std::string ExportDir(const std::string& app_dir) { return app_dir + "导出数据"; }

std::string FileTimeStamp(const LocalTime& t) {
  // snprintf is bounded by the buffer, so fields outside their usual range cannot overrun it.
  char text[32];
  std::snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

bool MakeExportDir(const std::string& app_dir, std::string* reason) {
  const std::filesystem::path dir(ExportDir(app_dir));
  std::error_code ec;
  // The error_code overloads report through ec instead of throwing; a folder that already exists
  // returns at once.
  if (std::filesystem::is_directory(dir, ec)) return true;
  std::error_code made;
  // create's error goes into its own code, because ec is reused by the checks that follow.
  std::filesystem::create_directories(dir, made);
  // The folder itself is checked rather than the call's result, so a folder that is there by now
  // counts as made.
  if (std::filesystem::is_directory(dir, ec)) return true;
  if (reason != nullptr) {
    // symlink_status sees anything at the path, even a dangling link; since it is not a directory,
    // the name is taken.
    if (std::filesystem::exists(std::filesystem::symlink_status(dir, ec))) {
      *reason = "同名的文件已存在";
    } else if (made == std::errc::permission_denied ||
               made == std::errc::operation_not_permitted) {
      *reason = "没有写入权限";
    } else if (made == std::errc::read_only_file_system) {
      *reason = "所在的磁盘只读";
    } else {
      *reason = made ? ErrnoText(made.value()) : "原因不明";
    }
  }
  // When create reported no error yet there is still no folder, the reason is the "unknown" text
  // above.
  return false;
}

std::string NoExportDirText(const std::string& app_dir, const std::string& reason) {
  return "无法创建导出文件夹: " + ExportDir(app_dir) + "\n原因: " + reason;
}

}  // namespace tcs
