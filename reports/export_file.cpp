// The names of the export files, and the export folder made on demand.
#include "reports/export_file.h"

#include "reports/export_dir.h"
#include "support/clock.h"
#include "support/log.h"
#include "support/log_names.h"
#include "support/trim.h"
#include "support/utf8.h"

namespace tcs {

std::string ExportDoneText(const std::string& done, const std::string& file) {
  return done + "\n文件: " + file;
}

std::string ExportFileName(const std::string& app_dir, const LocalTime& now,
                           const std::string& suffix, const std::string& report_number) {
  // For example "20261213175217" + "_测试明细记录.csv" before any report number is added.
  std::string name = FileTimeStamp(now) + suffix;
  const std::string part = ReportNumberPart(report_number);
  if (!part.empty()) {
    const size_t dot = suffix.rfind('.');
    // at is where the suffix's last dot falls inside name: for ".csv" that is name.size() - 4, so
    // the part goes before the extension; with no dot it goes at the end.
    const size_t at = dot == std::string::npos ? name.size() : name.size() - (suffix.size() - dot);
    name.insert(at, part);
  }
  // ExportDir has no trailing separator, so "/" is added here.
  return ExportDir(app_dir) + "/" + name;
}

std::string ReportNumberPart(const std::string& report_number) {
  constexpr size_t kMaxBytes = 64;
  const std::string number = TrimBlanks(report_number);
  std::string safe;
  for (size_t i = 0; i < number.size();) {
    unsigned code = 0;
    // A length of 0 means the bytes at i are not valid UTF-8; exactly one byte is then replaced
    // and skipped.
    const size_t length = DecodeUtf8At(number, i, &code);
    if (length == 0) {  // not UTF-8: the byte cannot be named safely
      safe += '_';
      ++i;
      continue;
    }
    std::string piece = number.substr(i, length);
    // Control characters, DEL, the space, the ideographic space U+3000 and the ASCII characters a
    // file name cannot hold each become "_".
    if (code < 0x20 || code == 0x7F || code == ' ' || code == 0x3000 ||
        (code < 0x80 && std::string("/\\:*?\"<>|").find(static_cast<char>(code)) != std::string::npos)) {
      piece = "_";
    }
    // Stops before a whole character that would pass 64 bytes, so a multibyte character is never
    // cut; the leading "_" is not counted.
    if (safe.size() + piece.size() > kMaxBytes) break;
    safe += piece;
    i += length;
  }
  while (!safe.empty() && safe.back() == '.') safe.pop_back();
  // Once trailing dots are removed, a number that leaves nothing gives "", and ExportFileName then
  // adds no part.
  return safe.empty() ? std::string() : "_" + safe;
}

std::string ExportFileError(const std::string& file, const std::string& error) {
  // The file is prefixed only when the error text does not already name it, so it never appears
  // twice.
  return error.find(file) == std::string::npos ? file + ": " + error : error;
}

bool MakeExportDirOrLog(const std::string& app_dir, std::string* message) {
  std::string reason;
  if (MakeExportDir(app_dir, &reason)) return true;
  // The log line names only the folder; the reason goes into the box's text.
  WriteLog("导出文件夹无法创建: " + ExportDir(app_dir), kErrorLog);
  *message = NoExportDirText(app_dir, reason);
  return false;
}

}  // namespace tcs
