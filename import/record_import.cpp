// Searching folders for the instrument's files and importing record files into olddata.
#include "import/record_import.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <set>
#include <utility>

#include "import/alarm_file.h"
#include "import/information_file.h"
#include "import/record_format.h"
#include "store/database.h"
#include "support/clock.h"
#include "support/errno_text.h"
#include "support/format.h"
#include "support/log.h"
#include "support/log_names.h"
#include "support/steady_ms.h"
#include "support/trim.h"

namespace tcs {

namespace {

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

struct Entry {
  std::string path;
  bool directory = false;
  uint64_t size = 0;  // of a file, when listed
};

// The folder's entries that are folders or regular files (links followed), by name in byte
// order. Throws ImportError when the folder cannot be listed.
std::vector<Entry> ListFolder(const std::string& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) throw ImportError("无法列出文件夹 " + folder + "：" + ErrnoText(errno));
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    // Only spaces are trimmed: a name with a tab or a line break beside its dots is a real
    // entry to search, not the folder itself or its parent.
    const std::string trimmed = TrimBlanks(name, Blanks::kSpacesOnly);
    if (trimmed != "." && trimmed != "..") names.push_back(name);
    errno = 0;
  }
  if (errno != 0) throw ImportError("无法列出文件夹 " + folder + "：" + ErrnoText(errno));
  std::sort(names.begin(), names.end());
  std::vector<Entry> entries;
  for (const std::string& name : names) {
    const std::string path = folder + name;
    struct stat st {};
    // A link counts as what it points at; a broken link, a socket, a FIFO or a device is
    // skipped.
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      entries.push_back({path, true, 0});
    } else if (S_ISREG(st.st_mode)) {
      entries.push_back({path, false, static_cast<uint64_t>(st.st_size)});
    }
  }
  return entries;
}

class FolderSearch {
 public:
  FolderSearch(Database& db, StatusRequests& status, ConfigCache& config,
               const ImportOptions& options)
      : db_(db), status_(status), config_(config), options_(options) {}

  // False when the import has to end (stopped).
  bool SearchInDir(std::string folder, bool chosen) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    std::vector<Entry> entries;
    try {
      struct stat st {};
      if (stat(folder.c_str(), &st) != 0) {
        throw ImportError("无法打开文件夹 " + folder + "：" + ErrnoText(errno));
      }
      // Each folder once, however many links lead to it: a loop of links ends here.
      if (!searched_.insert({st.st_dev, st.st_ino}).second) return true;
      entries = ListFolder(folder);

      for (const Entry& e : entries) {
        if (!e.directory && Upper(e.path).find("INFORMATION.BIN") != std::string::npos) {
          informationFilein(db_, e.path, config_, options_.open);
        }
      }
      for (const Entry& e : entries) {
        if (e.directory) continue;
        const std::string upper = Upper(e.path);
        if (upper.find(".BIN") == std::string::npos ||
            upper.find("INFORMATION.BIN") != std::string::npos) {
          continue;
        }
        if (IsAlarmFile(e)) {
          outcome_.alarm_files.push_back(e.path);
          continue;
        }
        status_.StatusText("开始导入文件: " + e.path);
        status_.StatusReset();
        FileCounts counts;
        if (Filein(db_, e.path, status_, config_, options_, &counts)) {
          if (counts.refused) {
            outcome_.refused.push_back({e.path, counts.records});
          } else {
            ++outcome_.files_imported;
            outcome_.rows_imported += counts.rows;
            outcome_.records_skipped += counts.skipped;
            if (counts.invalid > 0) {
              outcome_.records_invalid += counts.invalid;
              outcome_.invalid.push_back({e.path, counts.invalid, counts.first_invalid});
            }
          }
        }
        if (status_.StopFlag().load()) {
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
      status_.Message(ImportDoneText(outcome_));
      outcome_.completed = true;
    }
    return true;
  }

  ImportOutcome& Outcome() { return outcome_; }

 private:
  // The instrument's alarm file, by its name or, where the name does not tell, by its length
  // and first records. A file that cannot be read here is left to the import, which reports it.
  bool IsAlarmFile(const Entry& e) const {
    if (IsAlarmFileName(e.path)) return true;
    if (e.size == 0 || e.size % kAlarmRecordSize != 0) return false;
    try {
      std::unique_ptr<ByteSource> source =
          options_.open ? options_.open(e.path) : OpenFileSource(e.path);
      std::vector<uint8_t> head(kAlarmHeadBytes);
      size_t got = 0;
      while (got < head.size()) {
        const size_t n = source->Read(head.data() + got, head.size() - got);
        if (n == 0) break;
        got += n;
      }
      return IsAlarmFileByContent(source->Size(), head.data(), got);
    } catch (const std::exception&) {
      return false;
    }
  }

  void Fail(const std::string& folder, const std::string& reason) {
    WriteLog(kFolderFailedLine, kErrorLog);
    outcome_.failures.push_back({folder, reason});
  }

  Database& db_;
  StatusRequests& status_;
  ConfigCache& config_;
  const ImportOptions& options_;
  ImportOutcome outcome_;
  std::set<std::pair<dev_t, ino_t>> searched_;
};

}  // namespace

std::string InsertSql(int channels) {
  std::string sql = " insert into olddata(dtime,";
  for (int k = 1; k <= channels; ++k) sql += "val" + std::to_string(k) + ",";
  sql += "dtime2) values (?1,";
  for (int k = 1; k <= channels; ++k) sql += "CAST(?" + std::to_string(k + 1) + " AS REAL),";
  sql += "?" + std::to_string(channels + 2) + ")";
  return sql;
}

std::string DuplicateSql(int channels) {
  std::string sql = "select 1 from olddata where dtime = ?1";
  for (int k = 1; k <= kRecordChannels; ++k) {
    sql += " and val" + std::to_string(k);
    sql += k <= channels ? " is CAST(?" + std::to_string(k + 1) + " AS REAL)" : " is null";
  }
  sql += " limit 1";
  return sql;
}

namespace {

// At most this many files are named in a box; the rest are counted.
constexpr size_t kFilesNamed = 10;

void AppendMore(size_t total, std::string* text) {
  if (total > kFilesNamed) *text += "\n    …… 共 " + std::to_string(total) + " 个文件";
}

// The lines of the end box after its first: what was skipped, refused or left alone.
std::string ImportDetailsText(const ImportOutcome& outcome) {
  std::string text;
  if (outcome.records_skipped > 0) {
    text += "\n已跳过 " + std::to_string(outcome.records_skipped) + " 条已在历史记录中的记录。";
  }
  if (outcome.records_invalid > 0) {
    text += "\n已跳过 " + std::to_string(outcome.records_invalid) + " 条时间无效的记录：";
    for (size_t i = 0; i < outcome.invalid.size() && i < kFilesNamed; ++i) {
      const SkippedRecords& s = outcome.invalid[i];
      text += "\n    " + s.path + "：" + std::to_string(s.count) + " 条（" +
              RecordNumbersText(s.first, s.count) + "）";
    }
    AppendMore(outcome.invalid.size(), &text);
  }
  if (!outcome.refused.empty()) {
    text += "\n以下 " + std::to_string(outcome.refused.size()) +
            " 个文件不是记录文件（超过半数记录的时间无效），未导入：";
    for (size_t i = 0; i < outcome.refused.size() && i < kFilesNamed; ++i) {
      text += "\n    " + outcome.refused[i].path + "（共 " +
              std::to_string(outcome.refused[i].records) + " 条记录）";
    }
    AppendMore(outcome.refused.size(), &text);
  }
  if (!outcome.alarm_files.empty()) {
    text += "\n以下报警文件不作为记录导入（请用“报警日志转换”查看）：";
    for (size_t i = 0; i < outcome.alarm_files.size() && i < kFilesNamed; ++i) {
      text += "\n    " + outcome.alarm_files[i];
    }
    AppendMore(outcome.alarm_files.size(), &text);
  }
  return text;
}

}  // namespace

std::string ImportDoneText(const ImportOutcome& outcome) {
  std::string text = outcome.files_imported > 0 ? kImportDoneText : kNothingImportedText;
  if (outcome.files_imported == 0 && outcome.refused.empty()) {
    text += "\n所选文件夹中没有找到记录文件（.BIN）。";
  }
  return text + ImportDetailsText(outcome);
}

std::string RolledBackLine(const std::string& path, long long lines) {
  return "文件 " + path + " 导入中止,已回滚：以上 " + std::to_string(lines) +
         " 条记录未保存";
}

std::string RefusedLine(const std::string& path, long long records, long long lines) {
  return "文件 " + path + " 不是记录文件(共 " + std::to_string(records) +
         " 条记录,超过半数的时间无效),未导入：以上 " + std::to_string(lines) + " 条记录未保存";
}

namespace {

// The numbers that SQLite makes of reading texts, CAST(text AS REAL), asked once per text and
// then looked up by the text's key: converting the same few thousand texts again for every
// reading was the largest single cost of an insert. A reading outside the table's range is
// bound as its text, which the statement converts.
class ReadingValues {
 public:
  explicit ReadingValues(Database& db) : db_(db) {}

  // Binds the record's time and readings as ?1, ?2 …; texts without a copy, so the record
  // stays as it is until the statement has been stepped and reset.
  void Bind(const DecodedRecord& record, int places, Statement* statement) {
    statement->BindStaticText(1, record.time.data(), record.time.size());
    if (places != places_) {
      values_.clear();
      places_ = places;
    }
    for (size_t c = 0; c < record.readings.size(); ++c) {
      const int index = static_cast<int>(c) + 2;
      const int64_t key = record.keys[c];
      if (key < kLowest || key > kHighest) {  // kNoReadingKey included
        statement->BindStaticText(index, record.readings[c].data(), record.readings[c].size());
        continue;
      }
      if (values_.empty()) {
        values_.assign(static_cast<size_t>(kHighest - kLowest + 1),
                       std::numeric_limits<double>::quiet_NaN());
      }
      double& value = values_[static_cast<size_t>(key - kLowest)];
      if (std::isnan(value)) value = Convert(record.readings[c]);
      statement->BindDouble(index, value);
    }
  }

 private:
  // From -1000 (the instrument's "no value") to 2000 degrees with two decimals.
  static constexpr int64_t kLowest = -100000;
  static constexpr int64_t kHighest = 200000;

  double Convert(const std::string& text) {
    if (!cast_.IsPrepared()) cast_ = db_.Prepare("select CAST(?1 AS REAL)");
    cast_.BindStaticText(1, text.data(), text.size());
    cast_.Step();
    const double value = cast_.Double(0);
    cast_.Reset();
    return value;
  }

  Database& db_;
  Statement cast_;
  int places_ = 0;
  std::vector<double> values_;  // by key - kLowest; NaN until asked
};

// "yyyy-mm-dd hh:mm:ss" of the clock's readings, formatted once a second.
class SecondText {
 public:
  const std::string& Of(const LocalTime& t) {
    if (text_.empty() || t.second != at_.second || t.minute != at_.minute ||
        t.hour != at_.hour || t.day != at_.day || t.month != at_.month || t.year != at_.year) {
      at_ = t;
      text_ = FormatDateTime(t);
    }
    return text_;
  }

 private:
  LocalTime at_;
  std::string text_;
};

// The records of one file that are already in olddata. Only a record not later than the
// latest time of olddata (this file's rows included) can have its twin there; the others, a
// new week's records, cost one comparison of texts. The rest are looked up by time.
class DuplicateCheck {
 public:
  explicit DuplicateCheck(Database& db) : db_(db) {
    // A table that lost its range index gets it back: a lookup per record must not scan it.
    db.Exec("create index if not exists olddata_dtime on olddata(dtime)");
    const DbRows latest = db.SelectAll("select max(dtime) from olddata");
    if (!latest.rows.empty() && latest.rows[0][0].has_value()) {
      latest_ = *latest.rows[0][0];
      any_ = true;
    }
  }

  bool IsDuplicate(const DecodedRecord& record, int channels, int places,
                   ReadingValues& values) {
    if (!any_ || record.time.compare(latest_) > 0) return false;
    // Most records looked up have no row of their time at all: one parameter tells.
    if (!same_time_.IsPrepared()) {
      same_time_ = db_.Prepare("select 1 from olddata where dtime = ?1 limit 1");
    }
    same_time_.BindStaticText(1, record.time.data(), record.time.size());
    const bool any_same_time = same_time_.Step();
    same_time_.Reset();
    if (!any_same_time) return false;
    if (!probe_.IsPrepared()) probe_ = db_.Prepare(DuplicateSql(channels));
    values.Bind(record, places, &probe_);
    const bool found = probe_.Step();
    probe_.Reset();
    return found;
  }

  void Written(const DecodedRecord& record) {
    if (!any_ || record.time.compare(latest_) > 0) latest_ = record.time;
    any_ = true;
  }

 private:
  Database& db_;
  Statement same_time_;
  Statement probe_;
  std::string latest_;  // max(dtime), compared as SQLite compares texts
  bool any_ = false;
};

}  // namespace

namespace {

// The folder's connection, closed while a file is imported, open again: it empties the log into
// the database file when it closes at the end. A failure here is no failure of the import: its
// next statement tries again.
void ReconnectFolder(Database& folder_db) {
  try {
    folder_db.Connect();
  } catch (const DbError&) {
  }
}

}  // namespace

bool Filein(Database& folder_db, const std::string& path, StatusRequests& status,
            const ConfigCache& config, const ImportOptions& options, FileCounts* counts) {
  LogBatch indata(kImportedRecordLog);
  long long logged = 0;  // "indata" lines of this file
  bool begun = false;
  const auto rolled_back = [&] {
    if (!begun) return;
    indata.Add(RolledBackLine(path, logged));
    indata.Flush();
  };
  try {
    Database db = folder_db.OpenOperation();
    folder_db.Close();
    // A writer from the start: a transaction that read first could not write once a running test
    // had committed a row meanwhile (SQLite fails that at once, without waiting).
    db.Exec("BEGIN IMMEDIATE");
    begun = true;
    const long long started = SteadyMs();
    FileCounts written;
    bool stopped = false;
    {
      std::unique_ptr<ByteSource> source = options.open ? options.open(path) : OpenFileSource(path);
      RecordReader records(*source, path, kRecordSize);
      written.records = static_cast<long long>(records.Count());
      status.StatusProgress(std::to_string(records.Count()));
      // The texts bound to the statements, declared first so that they outlive them.
      DecodedRecord record;
      SecondText stamp;
      std::string line;
      Statement insert;
      std::unique_ptr<DuplicateCheck> duplicates;
      std::unique_ptr<ReadingValues> values;
      int channels = 0;
      long long number = 0;
      while (!records.AtEnd()) {
        if (status.StopFlag().load()) {
          stopped = true;
          break;
        }
        const uint8_t* bytes = records.Next();
        ++number;
        if (!IsValidRecordTime(DecodeRecordHeader(bytes))) {
          ++written.invalid;
          if (written.first_invalid.size() < kNumbersShown) written.first_invalid.push_back(number);
          status.StatusStep(1);
          // Most of the file cannot be records: the rest need not be read.
          if (written.invalid * 2 > written.records) {
            written.refused = true;
            break;
          }
          continue;
        }
        if (!insert.IsPrepared()) {
          // The configuration as it stands when the file's first record is decoded.
          channels = UsedChannels(config.module_count.load());
          insert = db.Prepare(InsertSql(channels));
          duplicates = std::make_unique<DuplicateCheck>(db);
          values = std::make_unique<ReadingValues>(db);
        }
        const int places = ReadingPlaces(config.point_count.load());
        DecodeRecord(bytes, channels, places, &record);
        if (duplicates->IsDuplicate(record, channels, places, *values)) {
          ++written.skipped;
        } else {
          const LocalTime now = options.clock.Now();
          const std::string& now_text = stamp.Of(now);
          values->Bind(record, places, &insert);
          insert.BindStaticText(channels + 2, now_text.data(), now_text.size());
          insert.Step();
          insert.Reset();
          duplicates->Written(record);
          ++written.rows;
          IndataLine(record, &line);
          indata.Add(now, line);
          ++logged;
        }
        status.StatusStep(1);
      }
    }  // the file is closed, the statements finished
    if (stopped) {
      db.Close();  // rolls the file back
      rolled_back();
      return false;
    }
    if (written.refused) {
      db.Close();  // rolls the file back
      begun = false;
      indata.Add(RefusedLine(path, written.records, logged));
      indata.Flush();
      ReconnectFolder(folder_db);
      if (counts != nullptr) *counts = written;
      return true;
    }
    if (written.skipped > 0) {
      indata.Add("文件 " + path + " 中有 " + std::to_string(written.skipped) +
                 " 条记录已在历史记录中,未重复导入");
    }
    if (written.invalid > 0) {
      indata.Add("文件 " + path + " 中有 " + std::to_string(written.invalid) +
                 " 条记录的时间无效(" + RecordNumbersText(written.first_invalid, written.invalid) +
                 "),未导入");
    }
    indata.Flush();  // the lines before the rows they tell of
    db.Commit();
    begun = false;
    ReconnectFolder(folder_db);
    db.Close();
    const long long elapsed = SteadyMs() - started;
    WriteLog("花费时间秒：" + FormatUpTo4(static_cast<double>(elapsed) / 1000.0), kNoteLog);
    if (counts != nullptr) *counts = written;
    return true;
  } catch (const DbError& e) {
    rolled_back();
    throw ImportError("导入文件 " + path + " 时数据库出错：" + e.what());
  } catch (...) {
    rolled_back();
    throw;
  }
}

ImportOutcome ImportFolder(Database& db, const std::string& folder, StatusRequests& status,
                           ConfigCache& config, const ImportOptions& options) {
  FolderSearch search(db, status, config, options);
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
  return text + ImportDetailsText(outcome);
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
