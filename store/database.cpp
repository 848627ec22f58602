// Database: a connection on one file, for the folder (two threads, its lock, the log watch, the
// checkpoint at close), for one operation, or for reading.
#include "store/database.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "store/sqlite_util.h"
#include "support/log.h"
#include "support/log_names.h"

namespace tcs {

DbError::DbError(const std::string& what, int code, std::string sql, bool query, bool log_lost)
    : std::runtime_error(what),
      code_(code),
      sql_(std::move(sql)),
      query_(query),
      log_lost_(log_lost) {}

bool DbError::Locked() const { return store_detail::IsLockCode(code_); }

void LogSqlFailure(const DbError& error) {
  WriteLog(error.Sql() + (error.Query() ? " sql异常." : " 异常.") + "\r" + error.what(),
           kDatabaseErrorLog);
}

std::string DatabaseFileIn(const std::string& folder) { return folder + "ZEB_DATA.db"; }

namespace store_detail {

// The identity of a file: a file deleted and made again is another file.
struct FileId {
  bool present = false;
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId& o) const {
    return present == o.present && dev == o.dev && ino == o.ino;
  }
};

// The write-ahead log and its shared memory as the folder's connection opened them.
struct LogWatch {
  bool watching = false;
  FileId wal, shm;
};

struct BusyWait {
  std::chrono::steady_clock::time_point until;
  const std::atomic<bool>* give_up;
};

}  // namespace store_detail

namespace {

using store_detail::BusyWait;
using store_detail::FileId;
using store_detail::LogWatch;

FileId IdOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {};
  return FileId{true, st.st_dev, st.st_ino};
}

// SQLite's busy handler for ExecWithin: another try every few milliseconds until the time is up
// or the caller gives up.
int WaitWhileBusy(void* arg, int /*tries*/) {
  const auto* wait = static_cast<const BusyWait*>(arg);
  if (wait->give_up != nullptr && wait->give_up->load()) return 0;
  const auto now = std::chrono::steady_clock::now();
  if (now >= wait->until) return 0;
  std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
      std::chrono::milliseconds(5), wait->until - now));
  return 1;
}

}  // namespace

struct Database::State {
  std::string path;
  Use use = Use::kFolder;
  std::atomic<int> busy_timeout_ms{5000};
  // Held while one statement runs (never while logging, never across statements): the folder's
  // connection serves two threads.
  mutable std::mutex lock;
  sqlite3* db = nullptr;  // guarded by lock
  int opened_at = 0;      // the file's log losses when db was opened
  int db_busy_ms = 0;     // the busy timeout db was opened with
  LogWatch watch;         // the folder's connection only

  bool LogFilesIntact() const {
    return !watch.watching ||
           (IdOf(path + "-wal") == watch.wal && IdOf(path + "-shm") == watch.shm);
  }

  std::string LogLostText(const std::string& what) const {
    return "数据库的日志文件在本程序使用中被删除或替换(" + path + "-wal)" +
           (what.empty() ? "" : "，" + what) + "；本程序关闭了它的数据库连接，之后重新打开。";
  }

  // Opens db when closed; the caller holds lock. WAL with synchronous=NORMAL for the folder's
  // connection: a committed INSERT survives a crash of the program (the log reaches the
  // operating system at every commit), and a commit costs no disk flush, which is what lets the
  // acquisition commit every cycle.
  void OpenLocked() {
    if (db != nullptr) return;
    if (store_detail::ConnectionsFromBeforeALogLoss(path)) {
      // Another connection of this process still shares the lost log's memory: a new one would
      // too. Like a lock held by another connection, it lets go soon: callers that wait, wait.
      throw DbError(store_detail::WaitForLostLogText(), SQLITE_BUSY, "", false, true);
    }
    std::string error;
    int code = SQLITE_CANTOPEN;
    db = store_detail::OpenFile(AnsiToUtf8(path), use == Use::kFolder, use != Use::kReader,
                                busy_timeout_ms.load(), &error, &code);
    if (db == nullptr) throw DbError(error, code);
    db_busy_ms = busy_timeout_ms.load();
    opened_at = store_detail::CountConnectionOpened(path);
    std::string ignored;
    if (use == Use::kReader) {
      store_detail::RunStatement(db, "PRAGMA query_only=1", nullptr, true, &ignored);
    }
    if (use != Use::kFolder) return;
    store_detail::RunStatement(db, "PRAGMA journal_mode=WAL", nullptr, true, &ignored);
    store_detail::RunStatement(db, "PRAGMA synchronous=NORMAL", nullptr, true, &ignored);
    // A read opens the log and its shared memory, which stay open with the connection.
    store_detail::RunStatement(db, "PRAGMA schema_version", nullptr, true, &ignored);
    watch.wal = IdOf(path + "-wal");
    watch.shm = IdOf(path + "-shm");
    watch.watching = watch.wal.present && watch.shm.present;
  }

  // Closes db; the caller holds lock. An open transaction is rolled back. The folder's
  // connection first puts the log's pages into the database file and empties the log, so that
  // the file alone holds everything even where another process keeps the log (a copy of
  // ZEB_DATA.db is then a whole database). It waits a second at most for another connection's
  // transaction; the log then keeps what it holds, as SQLite keeps it.
  void CloseLocked(bool checkpoint = true) {
    if (db == nullptr) return;
    std::string ignored;
    if (sqlite3_get_autocommit(db) == 0) {
      store_detail::RunStatement(db, "ROLLBACK", nullptr, false, &ignored);
    }
    if (use == Use::kFolder && checkpoint) {
      sqlite3_busy_timeout(db, std::min(db_busy_ms, 1000));
      store_detail::RunStatement(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, true, &ignored);
    }
    store_detail::CloseFile(db);
    store_detail::CountConnectionClosed(path, opened_at);
    db = nullptr;
    watch = LogWatch{};
  }

  // Closes db after its log was deleted under it: without a checkpoint, which would copy the
  // deleted log's pages over the file, and without deleting anything.
  void DropLostConnection() {
    if (db != nullptr) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    CloseLocked(/*checkpoint=*/false);
    store_detail::CountLogLoss(path, LogLostText(""));
  }

  // Runs one statement, between two looks at the log files for the folder's connection; with a
  // wait, under that busy handler. The caller holds lock.
  void RunLocked(const std::string& sql, DbRows* rows, bool query, BusyWait* wait = nullptr) {
    try {
      OpenLocked();
    } catch (const DbError& e) {
      throw DbError(e.what(), e.Code(), sql, query, e.LogLost());
    }
    if (!LogFilesIntact()) {
      const std::string text = LogLostText("本次操作未执行");
      DropLostConnection();
      throw DbError(text, SQLITE_IOERR, sql, query, true);
    }
    if (wait != nullptr) sqlite3_busy_handler(db, WaitWhileBusy, wait);
    std::string error;
    int code = SQLITE_OK;
    // A statement run for its effect on a connection of one operation must not give rows (a
    // query there goes through SelectAll); the folder's runs what it is given, as SQLite's exec.
    const bool ok =
        store_detail::RunStatement(db, sql, rows, use == Use::kFolder, &error, &code);
    if (wait != nullptr) sqlite3_busy_timeout(db, db_busy_ms);  // the connection's own wait
    if (!LogFilesIntact()) {
      const std::string text = LogLostText(ok ? "本次写入可能未保存" : "本次操作失败：" + error);
      DropLostConnection();
      throw DbError(text, SQLITE_IOERR, sql, query, true);
    }
    if (!ok) throw DbError(error, code, sql, query);
    // A connection of one operation is closed for good by Close: it never opens again by itself.
  }

  void RequireOpen() const {
    if (db == nullptr && use != Use::kFolder) throw DbError("the database is not open", SQLITE_MISUSE);
  }
};

Database::Database(const std::string& path, Use use, int busy_timeout_ms)
    : state_(std::make_unique<State>()) {
  state_->path = path;
  state_->use = use;
  state_->busy_timeout_ms = std::max(0, busy_timeout_ms);
  // The folder's connection opens at its first statement (or Connect): CreateTables first gives
  // a new file its settings on a connection of its own, before this one puts it in WAL mode.
  if (use != Use::kFolder) Connect();
}

void Database::Connect() {
  std::lock_guard<std::mutex> lock(state_->lock);
  try {
    state_->OpenLocked();
  } catch (const DbError& e) {
    if (e.LogLost()) throw;  // says why already, whatever the file
    throw DbError(std::string(e.what()) + " (" + state_->path + ")", e.Code());
  }
}

Database::~Database() { Close(); }

Database::Database(Database&& other) noexcept = default;

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    Close();
    state_ = std::move(other.state_);
  }
  return *this;
}

const std::string& Database::Path() const { return state_->path; }

Database::Use Database::Kind() const { return state_->use; }

Database Database::OpenOperation() const {
  return Database(state_->path, Use::kOperation, state_->busy_timeout_ms.load());
}

Database Database::OpenReader() const {
  return Database(state_->path, Use::kReader, state_->busy_timeout_ms.load());
}

int Database::BusyTimeoutMs() const { return state_->busy_timeout_ms.load(); }

void Database::SetBusyTimeoutMs(int ms) {
  state_->busy_timeout_ms = std::max(0, ms);
  std::lock_guard<std::mutex> lock(state_->lock);
  if (state_->db != nullptr) {
    state_->db_busy_ms = state_->busy_timeout_ms.load();
    sqlite3_busy_timeout(state_->db, state_->db_busy_ms);
  }
}

ResultSet Database::Query(const std::string& sql) {
  DbRows rows;
  {
    std::lock_guard<std::mutex> lock(state_->lock);
    state_->RequireOpen();
    state_->RunLocked(sql, &rows, true);
  }
  return ResultSet(sql, std::move(rows));
}

DbRows Database::SelectAll(const std::string& sql) {
  DbRows rows;
  std::lock_guard<std::mutex> lock(state_->lock);
  state_->RequireOpen();
  state_->RunLocked(sql, &rows, true);
  return rows;
}

void Database::Exec(const std::string& sql) {
  std::lock_guard<std::mutex> lock(state_->lock);
  state_->RequireOpen();
  state_->RunLocked(sql, nullptr, false);
}

void Database::ExecWithin(const std::string& sql, int busy_wait_ms,
                          const std::atomic<bool>* give_up) {
  std::lock_guard<std::mutex> lock(state_->lock);
  state_->RequireOpen();
  BusyWait wait{
      std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, busy_wait_ms)),
      give_up};
  state_->RunLocked(sql, nullptr, false, &wait);
}

bool Database::TableExists(const std::string& name) {
  return !SelectAll("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = " +
                    SqlText(name) + " COLLATE NOCASE")
              .rows.empty();
}

// SQLite itself refuses a second BEGIN ("cannot start a transaction within a transaction").
void Database::BeginTransaction() { Exec("BEGIN TRANSACTION"); }

void Database::Commit() { Exec("COMMIT"); }

bool Database::InTransaction() const {
  std::lock_guard<std::mutex> lock(state_->lock);
  return state_->db != nullptr && sqlite3_get_autocommit(state_->db) == 0;
}

void Database::BetweenStatements(const std::function<void()>& f) {
  std::lock_guard<std::mutex> lock(state_->lock);
  f();
}

void Database::Close() {
  if (state_ == nullptr) return;
  std::lock_guard<std::mutex> lock(state_->lock);
  state_->CloseLocked();
}

int Database::LogLosses() const { return store_detail::LogLossesOf(state_->path); }

std::string Database::LogLossText() const { return store_detail::LogLossTextOf(state_->path); }

bool Database::OpenedBeforeALoss() const {
  std::lock_guard<std::mutex> lock(state_->lock);
  return state_->db != nullptr && state_->opened_at != store_detail::LogLossesOf(state_->path);
}

Statement Database::Prepare(const std::string& sql) {
  std::lock_guard<std::mutex> lock(state_->lock);
  if (state_->use == Use::kFolder) {
    throw DbError("prepared statements run on a connection of one operation", SQLITE_MISUSE, sql);
  }
  state_->RequireOpen();
  sqlite3* db = state_->db;
  Statement statement;
  statement.sql_ = sql;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement.stmt_,
                         &tail) != SQLITE_OK) {
    throw DbError(sqlite3_errmsg(db), sqlite3_extended_errcode(db), sql, true);
  }
  statement.db_ = db;
  if (statement.stmt_ == nullptr) throw DbError("no statement to prepare", SQLITE_MISUSE, sql);
  const std::string rest = tail != nullptr ? std::string(tail) : "";
  if (!store_detail::OnlyBlanks(rest)) {
    throw DbError("text after the statement: " + rest, SQLITE_ERROR, sql);
  }
  return statement;
}

std::string SqlText(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  return quoted + "'";
}

// On Linux the system code page is UTF-8 already, so texts pass unchanged.
std::string AnsiToUtf8(const std::string& text) { return text; }

}  // namespace tcs
