// The shared connection: one serialized SQLite connection used by both threads, each statement
// run under DbLock, failures logged after the lock is released.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "store/database.h"
#include "store/sqlite_util.h"
#include "support/log.h"

namespace tcs {
namespace {

std::mutex g_db_lock;
thread_local std::string t_last_error;
thread_local int t_last_code = SQLITE_OK;
sqlite3* g_db = nullptr;   // guarded by g_db_lock
int g_db_busy_ms = 0;      // the busy timeout g_db was opened with; guarded by g_db_lock

// Opens the shared connection on the database file; the caller holds DbLock.
// WAL with synchronous=NORMAL: a committed INSERT survives a crash of the program (the log
// reaches the operating system at every commit), and a commit costs no disk flush, which is
// what lets the acquisition commit every cycle.
bool OpenLocked(std::string* error) {
  if (g_db != nullptr) return true;
  g_db = store_detail::OpenFile(AnsiToUtf8(DatabasePath()), /*serialized=*/true, error);
  if (g_db == nullptr) return false;
  g_db_busy_ms = BusyTimeoutMs();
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

bool LastSqlLocked() { return store_detail::IsLockCode(t_last_code); }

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
  int code = SQLITE_CANTOPEN;
  bool ok;
  {
    std::lock_guard<std::mutex> lock(g_db_lock);
    ok = OpenLocked(&error) &&
         store_detail::RunStatement(g_db, sql, &rs.data_, true, &error, &code);
  }
  if (!ok) {
    rs.Close();
    t_last_error = error;
    t_last_code = code;
    WriteLog(sql + " sql异常." + "\r" + error, "Except");
    return false;
  }
  rs.open_ = true;
  rs.row_ = 0;
  return true;
}

bool ExecSql(const std::string& sql) {
  std::string error;
  int code = SQLITE_CANTOPEN;
  bool ok;
  {
    std::lock_guard<std::mutex> lock(g_db_lock);
    ok = OpenLocked(&error) && store_detail::RunStatement(g_db, sql, nullptr, true, &error, &code);
  }
  if (!ok) {
    t_last_error = error;
    t_last_code = code;
    WriteLog(sql + " 异常." + "\r" + error, "Except");
  }
  return ok;
}

namespace {

struct BusyWait {
  std::chrono::steady_clock::time_point until;
  const std::atomic<bool>* give_up;
};

// SQLite's busy handler for ExecSqlWithin: another try every few milliseconds until the time is
// up or the caller gives up.
int WaitWhileBusy(void* arg, int /*tries*/) {
  const auto* wait = static_cast<const BusyWait*>(arg);
  if (wait->give_up != nullptr && wait->give_up->load()) return 0;
  const auto now = std::chrono::steady_clock::now();
  if (now >= wait->until) return 0;
  std::this_thread::sleep_for(
      std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(5), wait->until - now));
  return 1;
}

}  // namespace

bool ExecSqlWithin(const std::string& sql, int busy_wait_ms, const std::atomic<bool>* give_up) {
  std::string error;
  int code = SQLITE_CANTOPEN;
  bool ok;
  {
    std::lock_guard<std::mutex> lock(g_db_lock);
    ok = OpenLocked(&error);
    if (ok) {
      BusyWait wait{std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(std::max(0, busy_wait_ms)),
                          give_up};
      sqlite3_busy_handler(g_db, WaitWhileBusy, &wait);
      ok = store_detail::RunStatement(g_db, sql, nullptr, true, &error, &code);
      sqlite3_busy_timeout(g_db, g_db_busy_ms);  // the connection's own wait again
    }
  }
  if (!ok) {
    t_last_error = error;
    t_last_code = code;
    if (!store_detail::IsLockCode(code)) WriteLog(sql + " 异常." + "\r" + error, "Except");
  }
  return ok;
}

std::string SqlText(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  return quoted + "'";
}

}  // namespace tcs
