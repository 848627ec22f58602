// Tests' statements on a folder's database, as the program runs one and reports its failure:
// true when it ran; on a failure the "Except" line (LogSqlFailure), false, and the DbError kept.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "store/database.h"

namespace tcs {

// The failure of the last ExecSql, OpenQuery or ExecSqlWithin below that failed on this thread.
inline std::optional<DbError>& LastTestDbError() {
  thread_local std::optional<DbError> error;
  return error;
}

inline bool ExecSql(Database& db, const std::string& sql) {
  try {
    db.Exec(sql);
    return true;
  } catch (const DbError& e) {
    LogSqlFailure(e);
    LastTestDbError() = e;
    return false;
  }
}

inline bool OpenQuery(Database& db, const std::string& sql, ResultSet& rs) {
  rs.Close();
  try {
    rs = db.Query(sql);
    return true;
  } catch (const DbError& e) {
    LogSqlFailure(e);
    LastTestDbError() = e;
    return false;
  }
}

// ExecWithin without logging a lock, as the acquisition runs its statements.
inline bool ExecSqlWithin(Database& db, const std::string& sql, int busy_wait_ms,
                          const std::atomic<bool>* give_up = nullptr) {
  try {
    db.ExecWithin(sql, busy_wait_ms, give_up);
    return true;
  } catch (const DbError& e) {
    if (!e.Locked()) LogSqlFailure(e);
    LastTestDbError() = e;
    return false;
  }
}

inline std::string LastSqlError() {
  return LastTestDbError() ? LastTestDbError()->what() : "";
}
inline bool LastSqlLocked() { return LastTestDbError() && LastTestDbError()->Locked(); }
inline bool LastSqlLogLost() { return LastTestDbError() && LastTestDbError()->LogLost(); }

}  // namespace tcs
