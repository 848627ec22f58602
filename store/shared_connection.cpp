// The shared connection: one serialized SQLite connection used by both threads, each statement
// run under DbLock, failures logged after the lock is released.
#include <sqlite3.h>

#include "store/database.h"
#include "store/sqlite_util.h"
#include "support/log.h"

namespace tcs {
namespace {

std::mutex g_db_lock;
thread_local std::string t_last_error;
sqlite3* g_db = nullptr;  // guarded by g_db_lock

// Opens the shared connection on the database file; the caller holds DbLock.
// WAL with synchronous=NORMAL: a committed INSERT survives a crash of the program (the log
// reaches the operating system at every commit), and a commit costs no disk flush, which is
// what lets the acquisition commit every cycle.
bool OpenLocked(std::string* error) {
  if (g_db != nullptr) return true;
  g_db = store_detail::OpenFile(AnsiToUtf8(DatabasePath()), /*serialized=*/true, error);
  if (g_db == nullptr) return false;
  std::string ignored;
  store_detail::RunStatement(g_db, "PRAGMA journal_mode=WAL", nullptr, true, &ignored);
  store_detail::RunStatement(g_db, "PRAGMA synchronous=NORMAL", nullptr, true, &ignored);
  return true;
}

void CloseLocked() {
  store_detail::CloseFile(g_db);
  g_db = nullptr;
}

}  // namespace

std::mutex& DbLock() { return g_db_lock; }

std::string LastSqlError() { return t_last_error; }

bool ConnectDatabase() {
  std::string error;
  {
    std::lock_guard<std::mutex> lock(g_db_lock);
    CloseLocked();  // a new AppDir means a new file
    if (OpenLocked(&error)) return true;
  }
  throw DbError(error + " (" + DatabasePath() + ")");
}

void CloseSharedConnection() {
  std::lock_guard<std::mutex> lock(g_db_lock);
  CloseLocked();
}

bool OpenQuery(const std::string& sql, ResultSet& rs) {
  rs.Close();
  rs.sql_ = sql;
  std::string error;
  bool ok;
  {
    std::lock_guard<std::mutex> lock(g_db_lock);
    ok = OpenLocked(&error) && store_detail::RunStatement(g_db, sql, &rs.data_, true, &error);
  }
  if (!ok) {
    rs.Close();
    t_last_error = error;
    WriteLog(sql + " sql异常." + "\r" + error, "Except");
    return false;
  }
  rs.open_ = true;
  rs.row_ = 0;
  return true;
}

bool ExecSql(const std::string& sql) {
  std::string error;
  bool ok;
  {
    std::lock_guard<std::mutex> lock(g_db_lock);
    ok = OpenLocked(&error) && store_detail::RunStatement(g_db, sql, nullptr, true, &error);
  }
  if (!ok) {
    t_last_error = error;
    WriteLog(sql + " 异常." + "\r" + error, "Except");
  }
  return ok;
}

}  // namespace tcs
