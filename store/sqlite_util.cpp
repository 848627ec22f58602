/*
 * Wraps the SQLite C API for the store: opening and closing a database file with its connection
 * settings, running exactly one statement whose values all come back as optional texts in DbRows,
 * and parsing those texts as numbers. It also keeps, per path, a tally of open connections keyed
 * by how many log losses the file had counted when each one opened. ConnectionsFromBeforeALogLoss
 * can therefore tell whether a connection from before the latest loss is still open. The value
 * CountConnectionOpened returns must be handed back to CountConnectionClosed.
 */
#include "store/sqlite_util.h"

#include <charconv>
#include <map>
#include <mutex>
#include <cstring>

namespace tcs {
namespace store_detail {

// With serialized, FULLMUTEX lets threads share the handle; otherwise NOMUTEX leaves all locking
// to the caller. Without create, a missing file fails instead of being made.
sqlite3* OpenFile(const std::string& path, bool serialized, bool create, int busy_timeout_ms,
                  std::string* error, int* code) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) |
                    (serialized ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX);
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    *error = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    *code = db != nullptr ? sqlite3_extended_errcode(db) : rc;
    // sqlite3_open_v2 can hand back a handle even when it fails, and that handle still has to be
    // closed.
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, busy_timeout_ms);
  // The default config row quotes its type letters with double quotes: keep SQLite reading
  // those as texts even where the library was built to refuse them.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 1, nullptr);
  return db;
}

void CloseFile(sqlite3* db) {
  if (db != nullptr) sqlite3_close_v2(db);
}

namespace {
// The open map is ordered by key, so its first entry holds the oldest loss count that still has
// live connections.
struct FileConnections {
  int losses = 0;
  std::string loss_text;
  std::map<int, int> open;  // the file's losses at the opening -> open connections
};
std::mutex g_files_lock;
std::map<std::string, FileConnections> g_files;  // by path; guarded by g_files_lock
}  // namespace

// For example, with losses 0, two opens give open {0:2}. CountLogLoss then makes losses 1, so
// ConnectionsFromBeforeALogLoss is true (0 < 1) until both have closed; a connection opened after
// that goes under key 1.
int CountConnectionOpened(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_files_lock);
  FileConnections& file = g_files[path];
  ++file.open[file.losses];
  return file.losses;
}

void CountConnectionClosed(const std::string& path, int opened_at) {
  std::lock_guard<std::mutex> lock(g_files_lock);
  FileConnections& file = g_files[path];
  // Keys that reach zero are erased so that begin() only ever names live connections. The <= 0
  // test also drops a key that an unmatched close pushed below zero.
  if (--file.open[opened_at] <= 0) file.open.erase(opened_at);
}

bool ConnectionsFromBeforeALogLoss(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_files_lock);
  const auto it = g_files.find(path);
  return it != g_files.end() && !it->second.open.empty() &&
         it->second.open.begin()->first < it->second.losses;
}

void CountLogLoss(const std::string& path, const std::string& text) {
  std::lock_guard<std::mutex> lock(g_files_lock);
  FileConnections& file = g_files[path];
  ++file.losses;
  file.loss_text = text;
}

// An unknown path gives 0 without adding an entry, and LogLossTextOf gives an empty text the same
// way.
int LogLossesOf(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_files_lock);
  const auto it = g_files.find(path);
  return it != g_files.end() ? it->second.losses : 0;
}

std::string LogLossTextOf(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_files_lock);
  const auto it = g_files.find(path);
  return it != g_files.end() ? it->second.loss_text : "";
}

std::string WaitForLostLogText() {
  return "数据库的日志文件在本程序使用中被删除或替换，本程序的其他数据库操作结束之前不能打开数据库，请稍后再试"
         "(必要时重新启动本程序)。";
}

namespace {

// SQL NULL becomes nullopt, and any other type comes back as SQLite's text form. The byte count is
// read after the text, as SQLite requires, so embedded zero bytes are kept.
void ReadRow(sqlite3_stmt* stmt, int columns, DbRows* rows) {
  std::vector<DbValue> row;
  row.reserve(columns);
  for (int i = 0; i < columns; ++i) {
    if (sqlite3_column_type(stmt, i) == SQLITE_NULL) {
      row.emplace_back(std::nullopt);
      continue;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    const int bytes = sqlite3_column_bytes(stmt, i);
    row.emplace_back(std::string(text != nullptr ? text : "", bytes));
  }
  rows->rows.push_back(std::move(row));
}

}  // namespace

// Semicolons count as blanks, so "SELECT 1;;" passes. A trailing comment such as " -- x" does not,
// and its statement is refused.
bool OnlyBlanks(const std::string& text) {
  for (const char c : text) {
    if (c != ';' && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\v') {
      return false;
    }
  }
  return true;
}

// Extended codes carry the primary code in their low byte, so SQLITE_BUSY_SNAPSHOT (517) counts as
// busy.
bool IsLockCode(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool RunStatement(sqlite3* db, const std::string& sql, DbRows* rows, bool allow_rows,
                  std::string* error, int* code) {
  int ignored_code = 0;
  if (code == nullptr) code = &ignored_code;
  if (db == nullptr) {
    *error = "the database is not open";
    *code = SQLITE_MISUSE;
    return false;
  }
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail) !=
      SQLITE_OK) {
    *error = sqlite3_errmsg(db);
    *code = sqlite3_extended_errcode(db);
    sqlite3_finalize(stmt);
    return false;
  }
  // A null statement with SQLITE_OK means the text held only blanks or comments.
  if (stmt == nullptr) return true;  // only blanks or comments: nothing to run
  // One statement per call: a second one would silently not run. Refused before anything runs.
  const std::string rest = tail != nullptr ? std::string(tail, sql.data() + sql.size()) : "";
  if (!OnlyBlanks(rest)) {
    *error = "more than one statement: " + rest;
    *code = SQLITE_ERROR;
    sqlite3_finalize(stmt);
    return false;
  }

  // Column names are taken before stepping, so a query with no rows still reports its columns.
  const int columns = sqlite3_column_count(stmt);
  if (rows != nullptr) {
    rows->columns.clear();
    rows->rows.clear();
    for (int i = 0; i < columns; ++i) {
      const char* name = sqlite3_column_name(stmt, i);
      rows->columns.emplace_back(name != nullptr ? name : "");
    }
  }
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    if (rows != nullptr) {
      ReadRow(stmt, columns, rows);
    } else if (!allow_rows) {
      *error = sqlite3_errstr(SQLITE_ROW);
      *code = SQLITE_ROW;
      sqlite3_finalize(stmt);
      return false;
    }
  }
  if (rc != SQLITE_DONE) {
    *error = sqlite3_errmsg(db);
    *code = sqlite3_extended_errcode(db);
    sqlite3_finalize(stmt);
    return false;
  }
  sqlite3_finalize(stmt);
  return true;
}

// Surrounding spaces and tabs are trimmed and one leading '+' is skipped, because from_chars
// refuses '+'. The whole rest must parse: "  +2.5 " gives 2.5, while "1e" or an empty text gives
// false.
bool ParseDouble(const std::string& text, double* out) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
  if (begin < end && *begin == '+') ++begin;
  const auto result = std::from_chars(begin, end, *out);
  return result.ec == std::errc() && result.ptr == end && begin != end;
}

}  // namespace store_detail
}  // namespace tcs
