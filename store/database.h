// The database file AppDir() + "ZEB_DATA.db": schema, the shared connection with DbLock, the
// guarded statements OpenQuery/ExecSql, and short-lived DirectConnections.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tcs {

// Raised by CreateTables, ConnectDatabase and DirectConnection; what() carries SQLite's text.
class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string DatabasePath();  // AppDir() + "ZEB_DATA.db"

// How long a statement waits for the file while another connection holds it locked, before it
// fails with SQLite's "database is locked" (default 5000 ms). Applies to connections opened later.
void SetBusyTimeoutMs(int ms);
int BusyTimeoutMs();

// One column value as read from SQLite: NULL, or its text form.
using DbValue = std::optional<std::string>;

struct DbRows {
  std::vector<std::string> columns;
  std::vector<std::vector<DbValue>> rows;
};

// The rows of one SELECT, read completely while the statement runs, then read by name.
class ResultSet {
 public:
  bool IsOpen() const { return open_; }
  void Close();
  // Row cursor: open on the first row after OpenQuery.
  bool Eof() const { return !open_ || row_ >= data_.rows.size(); }
  void Next() { ++row_; }
  void First() { row_ = 0; }
  size_t RowCount() const { return data_.rows.size(); }
  const std::string& Sql() const { return sql_; }
  // Index of a column by name (ignoring case), -1 when absent.
  int ColumnIndex(const std::string& name) const;
  // Values of the current row; NULL (or no current row) gives the empty text / 0 / true. A
  // name that is not a column of the result is a fault of the caller: it reads the same, and
  // is logged ("Except", once per name) and remembered in MissingColumn.
  bool IsNull(const std::string& name) const;
  std::string AsString(const std::string& name) const;
  long long AsInt(const std::string& name) const;
  double AsDouble(const std::string& name) const;
  // True once a read above named a column that the result does not have.
  bool MissingColumn() const { return !missing_.empty(); }
  const DbRows& Data() const { return data_; }

 private:
  friend bool OpenQuery(const std::string& sql, ResultSet& rs);
  // The column's index; -1 (logged) when the open result has no such column.
  int Column(const std::string& name) const;
  mutable std::vector<std::string> missing_;  // names already logged
  bool open_ = false;
  size_t row_ = 0;
  std::string sql_;
  DbRows data_;
};

// Opens the shared connection (serialized, safe for two threads). Throws DbError; true otherwise.
bool ConnectDatabase();
// Closes the shared connection, after a checkpoint that empties the write-ahead log into the
// database file (ZEB_DATA.db then holds everything); the next statement on it opens it again.
void CloseSharedConnection();
// Closes the shared connection so when it goes out of scope: one at the top of main() makes every
// ordinary end of a program leave a database file that holds everything.
struct SharedConnectionAtExit {
  SharedConnectionAtExit() = default;
  ~SharedConnectionAtExit();
  SharedConnectionAtExit(const SharedConnectionAtExit&) = delete;
  SharedConnectionAtExit& operator=(const SharedConnectionAtExit&) = delete;
};
// The process-wide lock held while one statement runs on the shared connection (never while
// logging, never across statements). OpenQuery and ExecSql take it; callers don't.
std::mutex& DbLock();
// Runs one SELECT under DbLock into rs (closed first). False after one "Except" log line.
bool OpenQuery(const std::string& sql, ResultSet& rs);
// Runs one statement under DbLock. False after one "Except" log line.
bool ExecSql(const std::string& sql);
// Runs one statement as ExecSql does, but waits at most busy_wait_ms while another connection
// holds the database, and stops waiting as soon as *give_up (when given) is set. A failure because
// of that lock is not logged: the caller keeps the statement, tries it again and says so itself;
// any other failure is logged as by ExecSql.
bool ExecSqlWithin(const std::string& sql, int busy_wait_ms,
                   const std::atomic<bool>* give_up = nullptr);
// SQLite's text for the last OpenQuery, ExecSql or ExecSqlWithin on this thread that failed; kept
// until the next failure on this thread, so it is there even when the log could not be written.
std::string LastSqlError();
// True when that last failure was another connection holding the database (SQLite's "database is
// locked" or "database table is locked"): the statement may succeed later. False for every other
// failure (no such table, disk full, a damaged file, ...).
bool LastSqlLocked();
// True when that last failure on this thread was the shared connection's write-ahead log found
// deleted or replaced under it (another process deleted it after this process lost its locks).
// The statement did not run, or may not have been kept: the caller keeps what it was storing.
// The connection was closed without a checkpoint and opens afresh for the next statement, once no
// other connection of this process opened before the loss is open (until then statements fail as
// if locked, and no DirectConnection opens).
bool LastSqlLogLost();
// How many times this process found the shared connection's log deleted under it, on any thread,
// and what it said the last time.
int LogLosses();
std::string LogLossText();
// The text as an SQL string literal for the statements above, which take no parameters: in
// single quotes, each quote doubled, so that SQLite reads back the same bytes whatever they are.
std::string SqlText(const std::string& text);
// Converts a text of the system code page to UTF-8 (our texts are UTF-8 already).
std::string AnsiToUtf8(const std::string& text);

// One prepared statement of a DirectConnection: bound, stepped and reset for each use, its
// rows read one at a time. Raises DbError with SQLite's text. Finish with it before its
// connection is closed.
class Statement {
 public:
  Statement() = default;
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool IsPrepared() const { return stmt_ != nullptr; }
  // Parameters are numbered from 1.
  void BindText(int index, const std::string& text);
  // Without a copy, for bulk work: the bytes must stay as they are until the statement has
  // been stepped and reset, and must not be freed before the parameter is bound again or the
  // statement is finished.
  void BindStaticText(int index, const char* text, size_t size);
  void BindInt(int index, long long value);
  void BindDouble(int index, double value);
  void BindNull(int index);
  // Runs to the next row: true when a row is there to read, false when the statement is done.
  bool Step();
  // Ready to run again; the bindings stay.
  void Reset();
  void ClearBindings();
  // Columns of the current row, numbered from 0.
  int ColumnCount() const;
  std::string ColumnName(int column) const;
  bool IsNull(int column) const;
  DbValue Value(int column) const;        // NULL, or SQLite's text form of the value
  std::string Text(int column) const;     // "" for NULL
  long long Int(int column) const;
  double Double(int column) const;

 private:
  friend class DirectConnection;
  void Check(int rc) const;
  void Finalize();
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// A connection of its own on the database file, opened, used and closed within one operation.
class DirectConnection {
 public:
  DirectConnection() = default;
  ~DirectConnection();  // closes (rolling back an open transaction)
  DirectConnection(const DirectConnection&) = delete;
  DirectConnection& operator=(const DirectConnection&) = delete;

  void Open(const std::string& path);
  bool TableExists(const std::string& name);
  void Exec(const std::string& sql);
  void BeginTransaction();
  void Commit();
  DbRows SelectAll(const std::string& sql);
  // Prepares one statement; anything but blanks after it is an error.
  Statement Prepare(const std::string& sql);
  void Close();
  bool InTransaction() const { return in_transaction_; }

 private:
  sqlite3* db_ = nullptr;
  bool in_transaction_ = false;
  int opened_at_ = 0;  // LogLosses() when it was opened
};

}  // namespace tcs
