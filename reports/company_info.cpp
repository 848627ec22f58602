// company.ini: reading at start-up, writing from the report settings dialog.
#include "reports/company_info.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/codepage.h"
#include "support/errno_text.h"
#include "support/trim.h"

namespace tcs {

namespace {

// Names of the four lines in file order; LoadCompanyInfo indexes it with the count of lines found,
// which is always 0..3 when it does so.
const char* const kLineNames[CompanyInfo::kLines] = {"公司名称", "公司地址", "公司电话",
                                                     "公司网址"};

// The whole file; false with *error when it exists but cannot be read, false with an empty
// *error when it does not exist.
bool ReadAll(const std::string& path, std::string* bytes, std::string* error) {
  // Binary mode, so CR LF pairs reach CompanyLines unchanged.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    // A missing file (ENOENT) leaves *error empty, and LoadCompanyInfo then treats it as no
    // failure; any other open error is reported.
    if (errno != ENOENT) *error = "无法读取 " + path + ": " + ErrnoText(errno);
    return false;
  }
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes->append(buffer, n);
  // The stream error and errno are taken before fclose, which could change errno.
  const bool failed = std::ferror(file) != 0;
  const int reason = errno;
  std::fclose(file);
  if (failed) {
    *error = "无法读取 " + path + ": " + ErrnoText(reason);
    return false;
  }
  return true;
}

}  // namespace

std::string CompanyFilePath(const std::string& app_dir) { return app_dir + "company.ini"; }

std::vector<std::string> CompanyLines(const std::string& bytes) {
  // Everything from the first NUL byte on is dropped; with no NUL, find gives npos and substr
  // keeps the whole text.
  const std::string text = bytes.substr(0, bytes.find('\0'));
  std::vector<std::string> lines;
  size_t start = 0;
  // At most four lines are taken, and a break at the very end starts no empty line: "A\r\nB\r\n"
  // gives "A" (end 1, then 2 for the LF, start 3) and "B" (end 4, then 5, start 6 equals the size,
  // so the loop stops).
  while (start < text.size() && lines.size() < CompanyInfo::kLines) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(Cp936ToUtf8(text.substr(start, end - start)));
    // CR LF counts as one break, while a lone CR or LF ends one line each, so "A\n\nB" gives "A",
    // "" and "B".
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
      ++end;
    }
    start = end + 1;
  }
  return lines;
}

bool LoadCompanyInfo(const std::string& app_dir, CompanyInfo* info, std::string* error) {
  error->clear();
  const std::string path = CompanyFilePath(app_dir);
  std::string bytes;
  // True for a missing file (empty *error), false for a read failure.
  if (!ReadAll(path, &bytes, error)) return error->empty();
  const std::vector<std::string> lines = CompanyLines(bytes);
  // Only the lines found are set; the later entries of *info keep their values.
  for (size_t i = 0; i < lines.size(); ++i) info->lines[i] = lines[i];
  if (lines.size() < CompanyInfo::kLines) {
    *error = path + " 只有 " + std::to_string(lines.size()) + " 行，缺少第 " +
             std::to_string(lines.size() + 1) + " 行（" + kLineNames[lines.size()] +
             "）。测试报告中从这一行起的公司信息为空。";
    return false;
  }
  return true;
}

std::string CompanyFileBytes(const std::array<std::string, CompanyInfo::kLines>& typed) {
  std::string bytes;
  // The last text also gets CR LF; CompanyLines starts no line after a final break.
  for (const std::string& line : typed) bytes += Utf8ToCp936(line) + "\r\n";
  return bytes;
}

bool SaveCompanyInfo(const std::string& app_dir,
                     const std::array<std::string, CompanyInfo::kLines>& typed, CompanyInfo* info,
                     std::string* error) {
  const std::string path = CompanyFilePath(app_dir);
  const std::string bytes = CompanyFileBytes(typed);
  // "wb" creates the file or truncates it, and the converted bytes go out unchanged.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = "无法写入 " + path + ": " + ErrnoText(errno);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // errno is taken before fclose; when fwrite wrote everything but fclose fails, fclose's errno
  // gives the reason instead.
  const int reason = errno;
  if (std::fclose(file) != 0 || !written) {
    *error = "无法写入 " + path + ": " + ErrnoText(written ? errno : reason);
    return false;
  }
  // In memory the texts are what the file holds (code page 936), without surrounding blanks.
  for (int i = 0; i < CompanyInfo::kLines; ++i) {
    // *info changes only after a successful write, and it goes through the same conversion as the
    // file's bytes before the blanks are trimmed.
    info->lines[i] = TrimBlanks(Cp936ToUtf8(Utf8ToCp936(typed[i])));
  }
  return true;
}

}  // namespace tcs
