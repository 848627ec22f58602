#include "support/log.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "support/app_dir.h"
#include "support/clock.h"
#include "support/codepage.h"
#include "support/format.h"
#include "support/trim.h"

namespace tcs {
namespace {

namespace fs = std::filesystem;

// The log lock: held for the whole of each WriteLog call, clean-up included.
std::mutex g_log_mutex;
Clock g_log_clock;  // under g_log_mutex

LocalTime LogNow() {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  return g_log_clock.Now();
}

// "[yyyy-mm-dd hh:mm:ss:zzz] "
std::string PrefixText(const LocalTime& t) {
  std::string millis = std::to_string(t.millisecond);
  millis.insert(0, millis.size() < 3 ? 3 - millis.size() : 0, '0');
  return "[" + FormatDateTime(t) + ":" + millis + "] ";
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Appends the bytes to the file, creating it when missing; false when any step fails.
bool AppendToFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

// Appends ready lines to the file of that name and date; the caller holds the log lock.
void AppendLinesLocked(const LocalTime& date, const std::string& name, const std::string& lines) {
  const std::string log_dir = AppDir() + "Log/";
  DeleteFolderTree(log_dir + std::to_string(date.year - 2));

  const std::string month_dir = LogFolder(AppDir(), date);
  if (!Exists(month_dir)) {
    std::error_code ec;
    fs::create_directories(month_dir, ec);
    if (ec || !Exists(month_dir)) return;
  }
  const std::string path = month_dir + "/" + LogFileName(name, date);
  AppendToFile(path, lines);
}

// The line as it stands in the file: prefix, the text in code page 936, CR LF.
void AppendLine(const LocalTime& now, const std::string& text, std::string* out) {
  *out += PrefixText(now);
  *out += IsAscii(text) ? text : Utf8ToCp936(text);  // ASCII is the same in both
  *out += "\r\n";
}

void WriteLogLocked(const std::string& text, const std::string& name) {
  const LocalTime now = g_log_clock.Now();
  std::string line;
  AppendLine(now, text, &line);
  AppendLinesLocked(now, name, line);
}

// Lines gathered by a LogBatch are written once this many bytes are held.
constexpr size_t kBatchBytes = 64 * 1024;

}  // namespace

std::string LogFolder(const std::string& app_dir, const LocalTime& day) {
  return app_dir + "Log/" + std::to_string(day.year) + "/" + std::to_string(day.month);
}

std::string LogFileName(const std::string& name, const LocalTime& day) {
  return FormatDate(day) + "__" + name + ".log";
}

void SetLogClock(Clock clock) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log_clock = std::move(clock);
}

void WriteLog(const std::string& text, const std::string& name) {
  try {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    WriteLogLocked(text, name);
  } catch (...) {
    // The log never fails towards its caller: the line is lost.
  }
}

void LogBatch::Add(const std::string& text) {
  try {
    Add(LogNow(), text);
  } catch (...) {
  }
}

void LogBatch::Add(const LocalTime& now, const std::string& text) {
  try {
    // A line of a new day belongs in that day's file.
    if (now.day != held_.day || now.month != held_.month || now.year != held_.year) {
      Flush();
      held_ = now;
    }
    // The prefix as WriteLog writes it; its date and time are formatted once a second.
    if (second_text_.empty() || now.second != second_.second || now.minute != second_.minute ||
        now.hour != second_.hour || now.day != second_.day || now.month != second_.month ||
        now.year != second_.year) {
      second_ = now;
      second_text_ = FormatDateTime(now);
    }
    const int ms = now.millisecond;
    const char millis[] = {':', static_cast<char>('0' + ms / 100 % 10),
                           static_cast<char>('0' + ms / 10 % 10), static_cast<char>('0' + ms % 10),
                           ']', ' '};
    bytes_ += '[';
    bytes_ += second_text_;
    bytes_.append(millis, sizeof millis);
    bytes_ += IsAscii(text) ? text : Utf8ToCp936(text);
    bytes_ += "\r\n";
    if (bytes_.size() >= kBatchBytes) Flush();
  } catch (...) {
    // As WriteLog: the line is lost, the caller goes on.
  }
}

void LogBatch::Flush() {
  if (bytes_.empty()) return;
  try {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    AppendLinesLocked(held_, name_, bytes_);
  } catch (...) {
  }
  bytes_.clear();
}

bool DeleteFolderTree(const std::string& folder) {
  try {
    if (!Exists(folder)) return true;
    std::string path = TrimBlanks(folder);
    std::error_code ec;
    // A link in place of the folder goes as a link: what it points at is not ours to delete.
    std::string link = path;
    while (link.size() > 1 && link.back() == '/') link.pop_back();
    if (fs::is_symlink(fs::symlink_status(link, ec))) return fs::remove(link, ec) && !ec;
    if (path.empty() || path.back() != '/') path += '/';

    fs::directory_iterator it(path, ec);
    if (ec) return false;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
      const fs::path entry = it->path();
      const fs::file_status status = fs::symlink_status(entry, ec);
      if (ec) return false;
      // A link is removed as a link; only real sub-folders are entered.
      if (fs::is_directory(status)) {
        if (!DeleteFolderTree(entry.string())) return false;
      } else if (!fs::remove(entry, ec) || ec) {
        return false;
      }
    }
    if (ec) return false;
    return fs::remove(path, ec) && !ec;
  } catch (...) {
    return false;
  }
}

}  // namespace tcs
