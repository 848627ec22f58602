// The shared connection: one serialized SQLite connection used by both threads, each statement
// run under DbLock, failures logged after the lock is released.
#include <sqlite3.h>
#include <sys/stat.h>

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
thread_local bool t_last_log_lost = false;
sqlite3* g_db = nullptr;   // guarded by g_db_lock
int g_db_busy_ms = 0;      // the busy timeout g_db was opened with; guarded by g_db_lock

// The write-ahead log and its shared memory as g_db opened them. SQLite's locks are per process:
// should anything in this process open and close one of the database's files outside SQLite, they
// are gone, and another process closing its last connection takes itself for the only user,
// checkpoints and deletes both files under g_db, which would go on writing into the deleted log
// (and, checkpointing it later, over the other process's pages). Each statement looks first: a
// file deleted or replaced under g_db ends it, unrun, and g_db is closed without a checkpoint.
struct FileId {
  bool present = false;
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId& o) const {
    return present == o.present && dev == o.dev && ino == o.ino;
  }
};

FileId IdOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {};
  return FileId{true, st.st_dev, st.st_ino};
}

struct LogWatch {
  std::string path;  // the database file
  bool watching = false;
  FileId wal, shm;
};
LogWatch g_watch;         // guarded by g_db_lock
std::atomic<int> g_log_losses{0};
std::string g_log_loss_text;  // guarded by g_db_lock

void WatchLogFiles(const std::string& path) {
  g_watch.path = path;
  g_watch.wal = IdOf(path + "-wal");
  g_watch.shm = IdOf(path + "-shm");
  g_watch.watching = g_watch.wal.present && g_watch.shm.present;
}

bool LogFilesIntact() {
  return !g_watch.watching || (IdOf(g_watch.path + "-wal") == g_watch.wal &&
                               IdOf(g_watch.path + "-shm") == g_watch.shm);
}

std::string LogLostText(const std::string& what) {
  return "数据库的日志文件在本程序使用中被删除或替换(" + g_watch.path + "-wal)" +
         (what.empty() ? "" : "，" + what) + "；本程序关闭了它的数据库连接，之后重新打开。";
}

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
  // A read opens the log and its shared memory, which stay open with the connection.
  store_detail::RunStatement(g_db, "PRAGMA schema_version", nullptr, true, &ignored);
  WatchLogFiles(AnsiToUtf8(DatabasePath()));
  return true;
}

// Closes g_db. Before, the log's pages go into the database file and the log is emptied, so
// that the file alone holds everything even where another process keeps the log (a copy of
// ZEB_DATA.db is then a whole database). Waits a second at most for another connection's
// transaction; the log then keeps what it holds, as SQLite keeps it.
void CloseLocked(bool checkpoint = true) {
  if (g_db != nullptr && checkpoint) {
    sqlite3_busy_timeout(g_db, std::min(g_db_busy_ms, 1000));
    std::string ignored;
    store_detail::RunStatement(g_db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, true, &ignored);
  }
  store_detail::CloseFile(g_db);
  g_db = nullptr;
  g_watch = LogWatch{};
}

// Closes g_db after its log was deleted under it: without a checkpoint, which would copy the
// deleted log's pages over the file, and without deleting anything.
void DropLostConnection() {
  if (g_db != nullptr) sqlite3_db_config(g_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  const LogWatch watch = g_watch;
  CloseLocked(/*checkpoint=*/false);
  g_watch = watch;  // for the texts
  g_log_loss_text = LogLostText("");
  ++g_log_losses;
}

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

// Opens g_db when needed and runs one statement on it, between two looks at its log files; with
// a wait, under that busy handler. The caller holds DbLock.
bool RunGuarded(const std::string& sql, DbRows* rows, std::string* error, int* code,
                BusyWait* wait = nullptr) {
  t_last_log_lost = false;
  if (g_db == nullptr && store_detail::ConnectionsFromBeforeALogLoss()) {
    // Another connection of this process still shares the lost log's memory: a new one would too.
    // Like a lock held by another connection, it lets go soon: callers that wait, wait.
    *error = store_detail::WaitForLostLogText();
    *code = SQLITE_BUSY;
    t_last_log_lost = true;
    return false;
  }
  if (!OpenLocked(error)) return false;
  if (!LogFilesIntact()) {
    *error = LogLostText("本次操作未执行");
    *code = SQLITE_IOERR;
    t_last_log_lost = true;
    DropLostConnection();
    return false;
  }
  if (wait != nullptr) sqlite3_busy_handler(g_db, WaitWhileBusy, wait);
  const bool ok = store_detail::RunStatement(g_db, sql, rows, true, error, code);
  if (wait != nullptr) sqlite3_busy_timeout(g_db, g_db_busy_ms);  // the connection's own wait
  if (!LogFilesIntact()) {
    *error = LogLostText(ok ? "本次写入可能未保存" : "本次操作失败：" + *error);
    *code = SQLITE_IOERR;
    t_last_log_lost = true;
    DropLostConnection();
    return false;
  }
  return ok;
}

}  // namespace

std::mutex& DbLock() { return g_db_lock; }

std::string LastSqlError() { return t_last_error; }

bool LastSqlLocked() { return store_detail::IsLockCode(t_last_code); }

bool LastSqlLogLost() { return t_last_log_lost; }

int LogLosses() { return g_log_losses.load(); }

std::string LogLossText() {
  std::lock_guard<std::mutex> lock(g_db_lock);
  return g_log_loss_text;
}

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

SharedConnectionAtExit::~SharedConnectionAtExit() { CloseSharedConnection(); }

bool OpenQuery(const std::string& sql, ResultSet& rs) {
  rs.Close();
  rs.sql_ = sql;
  std::string error;
  int code = SQLITE_CANTOPEN;
  bool ok;
  {
    std::lock_guard<std::mutex> lock(g_db_lock);
    ok = RunGuarded(sql, &rs.data_, &error, &code);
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
    ok = RunGuarded(sql, nullptr, &error, &code);
  }
  if (!ok) {
    t_last_error = error;
    t_last_code = code;
    WriteLog(sql + " 异常." + "\r" + error, "Except");
  }
  return ok;
}

bool ExecSqlWithin(const std::string& sql, int busy_wait_ms, const std::atomic<bool>* give_up) {
  std::string error;
  int code = SQLITE_CANTOPEN;
  bool ok;
  {
    std::lock_guard<std::mutex> lock(g_db_lock);
    BusyWait wait{std::chrono::steady_clock::now() +
                      std::chrono::milliseconds(std::max(0, busy_wait_ms)),
                  give_up};
    ok = RunGuarded(sql, nullptr, &error, &code, &wait);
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
