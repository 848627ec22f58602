// The database of a program folder: one connection type (Database), one statement type
// (Statement), the rows of one query (ResultSet) and one error type (DbError, an exception).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tcs {

// Every failure of the database: raised by Database, Statement and the store's functions, with
// SQLite's text as what(). A statement that fails does not run (or is rolled back with its
// transaction), so the caller keeps what it was storing.
class DbError : public std::runtime_error {
 public:
  explicit DbError(const std::string& what, int code = 1 /* SQLITE_ERROR */,
                   std::string sql = "", bool query = false, bool log_lost = false);
  // True when another connection holds the database (SQLite's "database is locked" or "database
  // table is locked", or the wait for this process's connections from before a lost log): the
  // same statement may succeed later. False for every other failure (no such table, disk full,
  // a damaged file, ...).
  bool Locked() const;
  // True when the folder's connection found its write-ahead log deleted or replaced under it
  // (another process deleted it after this process lost its locks), or waits for this process's
  // connections from before such a loss to close. The statement did not run, or may not have
  // been kept: the caller keeps what it was storing.
  bool LogLost() const { return log_lost_; }
  int Code() const { return code_; }
  // The statement that failed ("" when the failure was not one statement's) and whether it was
  // a query (a statement that reads rows).
  const std::string& Sql() const { return sql_; }
  bool Query() const { return query_; }

 private:
  int code_;
  std::string sql_;
  bool query_;
  bool log_lost_;
};

// Writes the log line of a failed statement to the "Except" log: the statement, " sql异常." for a
// query or " 异常." for another statement, a lone "\r" and SQLite's text.
void LogSqlFailure(const DbError& error);

// The database file of a program folder: folder + "ZEB_DATA.db".
std::string DatabaseFileIn(const std::string& folder);

// One column value as read from SQLite: NULL, or its text form.
using DbValue = std::optional<std::string>;

struct DbRows {
  std::vector<std::string> columns;
  std::vector<std::vector<DbValue>> rows;
};

// The rows of one SELECT, read completely while the statement runs, then read by name.
class ResultSet {
 public:
  ResultSet() = default;
  ResultSet(std::string sql, DbRows data) : open_(true), sql_(std::move(sql)), data_(std::move(data)) {}
  bool IsOpen() const { return open_; }
  void Close();
  // Row cursor: on the first row when read.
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
  // The column's index; -1 (logged) when the open result has no such column.
  int Column(const std::string& name) const;
  mutable std::vector<std::string> missing_;  // names already logged
  bool open_ = false;
  size_t row_ = 0;
  std::string sql_;
  DbRows data_;
};

// One prepared statement of a connection of one operation: bound, stepped and reset for each
// use, its rows read one at a time. Raises DbError with SQLite's text. Finish with it before
// its connection is closed.
class Statement {
 public:
  Statement() = default;
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool IsPrepared() const { return stmt_ != nullptr; }
  const std::string& Sql() const { return sql_; }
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
  // Ends the statement (a read's snapshot with it).
  void Finish();
  // Columns of the current row, numbered from 0.
  int ColumnCount() const;
  std::string ColumnName(int column) const;
  bool IsNull(int column) const;
  DbValue Value(int column) const;        // NULL, or SQLite's text form of the value
  std::string Text(int column) const;     // "" for NULL
  // The text form without a copy, valid until the next step; "" for NULL.
  const char* TextData(int column, size_t* size) const;
  long long Int(int column) const;
  double Double(int column) const;
  // A number column's value, or a text that reads as a number; false for NULL and for a text
  // that is no number.
  bool Number(int column, double* value) const;

 private:
  friend class Database;
  void Check(int rc) const;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  std::string sql_;
};

// A connection on one database file. Three uses, one type:
//  - the folder's database (Use::kFolder): opened once by whoever opens the program folder and
//    handed by reference to what needs it. It serves the acquisition thread and the window at
//    once: every statement runs under its lock, opened serialized. Before and after each
//    statement it looks that the write-ahead log and its shared memory are still the files it
//    opened (should anything in this process open and close one of them outside SQLite, the
//    process's locks are gone, and another process may checkpoint and delete both under it);
//    a loss ends the statement (DbError::LogLost), closes the connection without a checkpoint
//    and opens it afresh at the next statement. Closing it (Close, or its end) first empties
//    the log into the database file, so that the file alone holds everything.
//  - a connection of one operation (Use::kOperation): its own connection for a bulk import, an
//    export, the archive's transaction, opened and closed within the operation; the only use
//    that prepares statements.
//  - a reader (Use::kReader): like one operation, but never creates the file and never writes
//    (the chart's long reads, which must not hold the folder's connection or its lock).
// While a connection of this process opened before a loss of the file's log is still open, no
// other one opens (SQLite would give it the lost log's memory): statements of the folder's
// connection then fail as if locked, and the others do not open.
// Every call raises DbError on failure.
class Database {
 public:
  enum class Use { kFolder, kOperation, kReader };

  // A connection on the file at path. One of one operation or a reader opens at once (a reader
  // never creates the file); the folder's opens at its first statement or at Connect, so that
  // CreateTables can give a new file its settings first. busy_timeout_ms: how long a statement
  // waits while another connection holds the file, before SQLite's "database is locked".
  explicit Database(const std::string& path, Use use = Use::kFolder, int busy_timeout_ms = 5000);
  ~Database();  // closes: rolls back an open transaction; the folder's connection checkpoints
  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens the connection now when it is closed. Raises DbError naming the file.
  void Connect();
  const std::string& Path() const;
  Use Kind() const;
  // Another connection of its own on the same file, with the same busy timeout.
  Database OpenOperation() const;
  Database OpenReader() const;

  // The busy timeout of this connection (and of those opened from it later).
  int BusyTimeoutMs() const;
  void SetBusyTimeoutMs(int ms);

  // One statement (anything but blanks after it is an error): its rows, or nothing. On a
  // connection of one operation, Exec refuses a statement that gives a row.
  ResultSet Query(const std::string& sql);
  DbRows SelectAll(const std::string& sql);
  void Exec(const std::string& sql);
  // Runs one statement as Exec does, but waits at most busy_wait_ms while another connection
  // holds the database, and stops waiting as soon as *give_up (when given) is set.
  void ExecWithin(const std::string& sql, int busy_wait_ms,
                  const std::atomic<bool>* give_up = nullptr);
  bool TableExists(const std::string& name);
  void BeginTransaction();
  void Commit();
  bool InTransaction() const;
  // Prepares one statement on a connection of one operation or a reader.
  Statement Prepare(const std::string& sql);

  // Runs f while no statement of this connection runs (under the lock every statement takes).
  void BetweenStatements(const std::function<void()>& f);

  // Closes the connection (the folder's after a checkpoint); the folder's opens again at its next
  // statement, the others are closed for good.
  void Close();

  // How many times this process found the file's log deleted under a folder's connection, and
  // what it said the last time.
  int LogLosses() const;
  std::string LogLossText() const;
  // True when this connection is open and was opened before the file's last log loss.
  bool OpenedBeforeALoss() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Makes sure config (with its default row), newdata and olddata exist, with the tables of the
// archive and the channels, on a connection of its own.
void CreateTables(const Database& folder);

// The text as an SQL string literal for statements built as text: in single quotes, each quote
// doubled, so that SQLite reads back the same bytes whatever they are.
std::string SqlText(const std::string& text);
// Converts a text of the system code page to UTF-8 (our texts are UTF-8 already).
std::string AnsiToUtf8(const std::string& text);

}  // namespace tcs
