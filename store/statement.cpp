// Prepared statements of a connection of one operation: bind, step, reset, read a row at a time.
#include <sqlite3.h>

#include <cctype>
#include <utility>

#include "store/database.h"
#include "store/sqlite_util.h"

namespace tcs {

// The destructor finalizes the statement through Finish; a moved-from object holds null handles
// and finalizes nothing.
Statement::~Statement() { Finish(); }

// The handle and connection move over and the source is left with nulls, so only one object ever
// finalizes a given statement.
Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      stmt_(std::exchange(other.stmt_, nullptr)),
      sql_(std::move(other.sql_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  // Self-assignment is skipped: Finish would otherwise drop the very handle that is being kept.
  if (this != &other) {
    // This object's own statement is finalized before the other's handle is taken over; without it
    // that statement would never be finalized.
    Finish();
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
    sql_ = std::move(other.sql_);
  }
  return *this;
}

// db_ is cleared too, so after Finish a failing Check reports SQLite's generic text for the code
// instead of a connection's message.
void Statement::Finish() {
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  db_ = nullptr;
}

// A non-OK code becomes a DbError with the connection's last message when a connection is known,
// the code itself and the statement's SQL.
void Statement::Check(int rc) const {
  if (rc == SQLITE_OK) return;
  throw DbError(db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc), rc, sql_);
}

namespace {
// Every bind, Step and Reset passes through here, so using an empty or moved-from statement throws
// SQLITE_MISUSE instead of handing SQLite a null statement.
void RequirePrepared(sqlite3_stmt* stmt) {
  if (stmt == nullptr) throw DbError("the statement is not prepared", SQLITE_MISUSE);
}
}  // namespace

void Statement::BindText(int index, const std::string& text) {
  RequirePrepared(stmt_);
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the caller's text may change or go
  // away right after binding.
  Check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT));
}

void Statement::BindStaticText(int index, const char* text, size_t size) {
  RequirePrepared(stmt_);
  // SQLITE_STATIC lets SQLite keep the pointer itself, so the caller's bytes must stay unchanged
  // until the parameter is rebound or the statement is finalized.
  Check(sqlite3_bind_text(stmt_, index, text, static_cast<int>(size), SQLITE_STATIC));
}

void Statement::BindInt(int index, long long value) {
  RequirePrepared(stmt_);
  Check(sqlite3_bind_int64(stmt_, index, value));
}

void Statement::BindDouble(int index, double value) {
  RequirePrepared(stmt_);
  Check(sqlite3_bind_double(stmt_, index, value));
}

void Statement::BindNull(int index) {
  RequirePrepared(stmt_);
  Check(sqlite3_bind_null(stmt_, index));
}

// True with a row ready to read, false at the end of the result; any other result code throws.
bool Statement::Step() {
  RequirePrepared(stmt_);
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The message and extended code are taken before the reset, and the reset leaves the statement
  // ready to run again once the caller has caught the error.
  const std::string error = sqlite3_errmsg(db_);
  const int code = sqlite3_extended_errcode(db_);
  sqlite3_reset(stmt_);
  throw DbError(error, code, sql_);
}

void Statement::Reset() {
  RequirePrepared(stmt_);
  // The result of reset repeats the last step's error, which Step has reported already.
  sqlite3_reset(stmt_);
}

// Without a statement there are no columns, and ColumnName below likewise gives "" rather than
// null.
int Statement::ColumnCount() const { return stmt_ != nullptr ? sqlite3_column_count(stmt_) : 0; }

std::string Statement::ColumnName(int column) const {
  const char* name = stmt_ != nullptr ? sqlite3_column_name(stmt_, column) : nullptr;
  return name != nullptr ? name : "";
}

bool Statement::IsNull(int column) const {
  return stmt_ == nullptr || sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

// Every non-null column is read in its text form (an integer 42 gives "42"); NULL, or no
// statement, gives nullopt.
DbValue Statement::Value(int column) const {
  if (IsNull(column)) return std::nullopt;
  // The text is fetched before the byte count, so the count is that of the text form, and using
  // the count keeps embedded zero bytes.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int bytes = sqlite3_column_bytes(stmt_, column);
  return std::string(text != nullptr ? text : "", static_cast<size_t>(bytes));
}

// NULL and the empty text both come out as "".
std::string Statement::Text(int column) const { return Value(column).value_or(""); }

long long Statement::Int(int column) const {
  return stmt_ != nullptr ? sqlite3_column_int64(stmt_, column) : 0;
}

double Statement::Double(int column) const {
  return stmt_ != nullptr ? sqlite3_column_double(stmt_, column) : 0.0;
}

// The pointer is into SQLite's own memory and holds only until the next step, reset or finalize;
// without a statement it is a static "" with size 0.
const char* Statement::TextData(int column, size_t* size) const {
  if (stmt_ == nullptr) {
    *size = 0;
    return "";
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  *size = static_cast<size_t>(sqlite3_column_bytes(stmt_, column));
  return text != nullptr ? text : "";
}

// Integers and floats come out as doubles, text only when ParseDouble accepts it ("2.5" gives
// 2.5); NULL and blobs give false.
bool Statement::Number(int column, double* value) const {
  if (stmt_ == nullptr) return false;
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_FLOAT:
    case SQLITE_INTEGER:
      *value = sqlite3_column_double(stmt_, column);
      return true;
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
      return text != nullptr && store_detail::ParseDouble(text, value);
    }
    default:
      return false;
  }
}

}  // namespace tcs
