// Searching folders for the instrument's files and importing record files into olddata.
#include "import/record_import.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <set>
#include <utility>

#include "import/information_file.h"
#include "import/record_format.h"
#include "live/test_state.h"
#include "store/database.h"
#include "support/format.h"
#include "support/log.h"

namespace tcs {

namespace {

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string TrimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

struct Entry {
  std::string path;
  bool directory = false;
};

// The folder's entries that are folders or regular files (links followed), by name in byte
// order. Throws ImportError when the folder cannot be listed.
std::vector<Entry> ListFolder(const std::string& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) throw ImportError("无法列出文件夹 " + folder + "：" + std::strerror(errno));
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    const std::string trimmed = TrimBlanks(name);
    if (trimmed != "." && trimmed != "..") names.push_back(name);
    errno = 0;
  }
  if (errno != 0) throw ImportError("无法列出文件夹 " + folder + "：" + std::strerror(errno));
  std::sort(names.begin(), names.end());
  std::vector<Entry> entries;
  for (const std::string& name : names) {
    const std::string path = folder + name;
    struct stat st {};
    // A link counts as what it points at; a broken link, a socket, a FIFO or a device is
    // skipped.
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      entries.push_back({path, true});
    } else if (S_ISREG(st.st_mode)) {
      entries.push_back({path, false});
    }
  }
  return entries;
}

class FolderSearch {
 public:
  FolderSearch(StatusRequests& status, const ImportOptions& options)
      : status_(status), options_(options) {}

  // False when the import has to end (stopped).
  bool SearchInDir(std::string folder, bool chosen) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    std::vector<Entry> entries;
    try {
      struct stat st {};
      if (stat(folder.c_str(), &st) != 0) {
        throw ImportError("无法打开文件夹 " + folder + "：" + std::strerror(errno));
      }
      // Each folder once, however many links lead to it: a loop of links ends here.
      if (!searched_.insert({st.st_dev, st.st_ino}).second) return true;
      entries = ListFolder(folder);

      for (const Entry& e : entries) {
        if (!e.directory && Upper(e.path).find("INFORMATION.BIN") != std::string::npos) {
          informationFilein(e.path, options_.open);
        }
      }
      for (const Entry& e : entries) {
        if (e.directory) continue;
        const std::string upper = Upper(e.path);
        if (upper.find(".BIN") == std::string::npos ||
            upper.find("INFORMATION.BIN") != std::string::npos) {
          continue;
        }
        status_.StatusText("开始导入文件: " + e.path);
        status_.StatusReset();
        long long rows = 0;
        if (Filein(e.path, status_, options_, &rows)) {
          ++outcome_.files_imported;
          outcome_.rows_imported += rows;
        }
        if (ProgressStop.load()) {
          outcome_.stopped = true;
          return false;
        }
      }
    } catch (const std::exception& e) {
      Fail(folder, e.what());
      return true;
    }
    for (const Entry& e : entries) {
      if (e.directory && !SearchInDir(e.path, false)) return false;
    }
    if (chosen) {
      status_.StatusClose();
      status_.Message(kImportDoneText);
      outcome_.completed = true;
    }
    return true;
  }

  ImportOutcome& Outcome() { return outcome_; }

 private:
  void Fail(const std::string& folder, const std::string& reason) {
    WriteLog(kFolderFailedLine, "except");
    outcome_.failures.push_back({folder, reason});
  }

  StatusRequests& status_;
  const ImportOptions& options_;
  ImportOutcome outcome_;
  std::set<std::pair<dev_t, ino_t>> searched_;
};

long long SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string InsertSql(int channels) {
  std::string sql = " insert into olddata(dtime,";
  for (int k = 1; k <= channels; ++k) sql += "val" + std::to_string(k) + ",";
  sql += "dtime2) values (?1,";
  for (int k = 1; k <= channels; ++k) sql += "CAST(?" + std::to_string(k + 1) + " AS REAL),";
  sql += "?" + std::to_string(channels + 2) + ")";
  return sql;
}

bool Filein(const std::string& path, StatusRequests& status, const ImportOptions& options,
            long long* rows) {
  try {
    DirectConnection db;
    db.Open(DatabasePath());
    CloseSharedConnection();
    db.BeginTransaction();
    const long long started = SteadyMs();
    long long written = 0;
    {
      std::unique_ptr<ByteSource> source = options.open ? options.open(path) : OpenFileSource(path);
      RecordReader records(*source, path, kRecordSize);
      status.StatusProgress(std::to_string(records.Count()));
      Statement insert;
      DecodedRecord record;
      int channels = 0;
      while (!records.AtEnd()) {
        if (ProgressStop.load()) return false;  // closing the connection rolls the file back
        const uint8_t* bytes = records.Next();
        if (!insert.IsPrepared()) {
          // The configuration as it stands when the file's first record is decoded.
          channels = UsedChannels(ModuleCount.load());
          insert = db.Prepare(InsertSql(channels));
        }
        DecodeRecord(bytes, channels, ReadingPlaces(PointCount.load()), &record);
        insert.BindText(1, record.time);
        for (size_t c = 0; c < record.readings.size(); ++c) {
          insert.BindText(static_cast<int>(c) + 2, record.readings[c]);
        }
        insert.BindText(channels + 2, NowText());
        insert.Step();
        insert.Reset();
        ++written;
        WriteLog(IndataLine(record), "indata");
        status.StatusStep(1);
      }
    }  // the file is closed, the statement finished
    db.Commit();
    try {
      ConnectDatabase();
    } catch (const DbError&) {
      // The next statement on the shared connection tries again.
    }
    db.Close();
    const long long elapsed = SteadyMs() - started;
    WriteLog("花费时间秒：" + FormatUpTo4(static_cast<double>(elapsed) / 1000.0), "log");
    if (rows != nullptr) *rows = written;
    return true;
  } catch (const DbError& e) {
    throw ImportError("导入文件 " + path + " 时数据库出错：" + e.what());
  }
}

ImportOutcome ImportFolder(const std::string& folder, StatusRequests& status,
                           const ImportOptions& options) {
  FolderSearch search(status, options);
  search.SearchInDir(folder, true);
  return search.Outcome();
}

std::string ImportFailureText(const ImportOutcome& outcome) {
  std::string text =
      "导入未全部完成：以下文件夹导入失败（失败的文件没有导入，之前已完成的文件保留）：";
  const size_t shown = std::min<size_t>(outcome.failures.size(), 10);
  for (size_t i = 0; i < shown; ++i) {
    text += "\n" + outcome.failures[i].folder + "\n    " + outcome.failures[i].reason;
  }
  if (outcome.failures.size() > shown) {
    text += "\n…… 共 " + std::to_string(outcome.failures.size()) + " 个文件夹";
  }
  return text;
}

void ReportImportEnd(const ImportOutcome& outcome, StatusRequests& status) {
  if (!outcome.failures.empty()) {
    status.StatusClose();
    status.Message(ImportFailureText(outcome));
  } else if (outcome.stopped) {
    status.StatusClose();
  }
}

}  // namespace tcs
