// A connection of its own for one operation: table creation, bulk import, export.
#include <sqlite3.h>

#include "store/database.h"
#include "store/sqlite_util.h"

namespace tcs {

DirectConnection::~DirectConnection() { Close(); }

namespace {
// Fail throws, so every caller must finalize its statement before calling it.
[[noreturn]] void Fail(const std::string& error) { throw DbError(error); }

sqlite3* Require(sqlite3* db) {
  if (db == nullptr) Fail("the database is not open");
  return db;
}
}  // namespace

// Close runs first, so reopening releases the previous handle and its count. Opening is refused
// while any connection from before a log loss is still open. opened_at_ records the loss count so
// Close can return it.
void DirectConnection::Open(const std::string& path) {
  Close();
  if (store_detail::ConnectionsFromBeforeALogLoss()) Fail(store_detail::WaitForLostLogText());
  std::string error;
  db_ = store_detail::OpenFile(AnsiToUtf8(path), /*serialized=*/false, &error);
  if (db_ == nullptr) Fail(error + " (" + path + ")");
  opened_at_ = store_detail::CountConnectionOpened();
}

bool DirectConnection::TableExists(const std::string& name) {
  sqlite3* db = Require(db_);
  sqlite3_stmt* stmt = nullptr;
  const char* sql = "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE";
  // A failed prepare leaves the statement null, but it is finalized anyway, before Fail throws.
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    std::string error = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    Fail(error);
  }
  // SQLITE_TRANSIENT makes SQLite copy the name, so nothing depends on the string outliving the
  // step.
  sqlite3_bind_text(stmt, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  const int rc = sqlite3_step(stmt);
  // A matching table gives SQLITE_ROW and no match gives SQLITE_DONE; any other code is an error.
  std::string error = rc == SQLITE_ROW || rc == SQLITE_DONE ? "" : sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  if (!error.empty()) Fail(error);
  return rc == SQLITE_ROW;
}

void DirectConnection::Exec(const std::string& sql) {
  std::string error;
  const bool ok = store_detail::RunStatement(Require(db_), sql, nullptr, false, &error);
  // The transaction state is read back after every statement, failed ones too, so a COMMIT that
  // fails and leaves the transaction open still sets in_transaction_.
  in_transaction_ = sqlite3_get_autocommit(db_) == 0;
  if (!ok) Fail(error);
}

// SQLite itself refuses a second BEGIN ("cannot start a transaction within a transaction").
void DirectConnection::BeginTransaction() { Exec("BEGIN TRANSACTION"); }

void DirectConnection::Commit() { Exec("COMMIT"); }

DbRows DirectConnection::SelectAll(const std::string& sql) {
  DbRows rows;
  std::string error;
  // Passing true with a rows buffer collects every result row instead of refusing them.
  if (!store_detail::RunStatement(Require(db_), sql, &rows, true, &error)) Fail(error);
  return rows;
}

void DirectConnection::Close() {
  if (db_ == nullptr) return;
  // Closing would roll back too; the explicit ROLLBACK keeps the order plain.
  if (sqlite3_get_autocommit(db_) == 0) {
    std::string ignored;
    store_detail::RunStatement(db_, "ROLLBACK", nullptr, false, &ignored);
  }
  store_detail::CloseFile(db_);
  // The loss count saved at Open goes back so the tally under that key drops.
  store_detail::CountConnectionClosed(opened_at_);
  db_ = nullptr;
  in_transaction_ = false;
}

}  // namespace tcs
