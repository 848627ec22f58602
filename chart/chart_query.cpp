// One SELECT of the chart on a read connection of its own.
#include "chart/chart_query.h"

#include <sqlite3.h>

#include "store/database.h"
#include "store/sqlite_util.h"

#include <mutex>
#include <set>

namespace tcs {

namespace {
std::mutex g_open_queries_lock;
std::set<ChartQuery*> g_open_queries;  // with a connection open; guarded by the lock
}  // namespace

void ReleaseLostChartConnections() {
  const int losses = LogLosses();
  std::vector<ChartQuery*> lost;
  {
    std::lock_guard<std::mutex> lock(g_open_queries_lock);
    for (ChartQuery* q : g_open_queries) {
      if (q->opened_on_ == std::this_thread::get_id() && q->opened_at_ != losses &&
          q->stmt_ == nullptr) {
        lost.push_back(q);
      }
    }
  }
  // Only this thread uses these, and it is here: none is in use or destroyed meanwhile.
  for (ChartQuery* q : lost) q->CloseConnection();
}

ChartQuery::~ChartQuery() { Close(); }

void ChartQuery::Finish() {
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  // Opened before the shared connection lost its log, it shares the lost log's memory and keeps
  // every new connection of the process from opening: let go at once.
  if (db_ != nullptr && opened_at_ != LogLosses()) CloseConnection();
}

void ChartQuery::CloseConnection() {
  if (db_ != nullptr) {
    sqlite3_close_v2(db_);
    store_detail::CountConnectionClosed(opened_at_);
    std::lock_guard<std::mutex> lock(g_open_queries_lock);
    g_open_queries.erase(this);
  }
  db_ = nullptr;
  path_.clear();
}

void ChartQuery::Close() {
  Finish();
  CloseConnection();
}

bool ChartQuery::Prepare(const std::string& sql, const std::vector<std::string>& texts,
                         const std::vector<long long>& numbers) {
  Finish();
  sql_ = sql;
  error_.clear();
  failed_ = false;
  const std::string path = AnsiToUtf8(DatabasePath());
  if (db_ != nullptr && path != path_) Close();
  if (db_ == nullptr) {
    if (store_detail::ConnectionsFromBeforeALogLoss()) {
      error_ = store_detail::WaitForLostLogText();
      failed_ = true;
      return false;
    }
    // Read and write, never create: a missing file is an error, not a new empty database.
    const int rc =
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      error_ = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close_v2(db_);
      db_ = nullptr;
      failed_ = true;
      return false;
    }
    opened_at_ = store_detail::CountConnectionOpened();
    opened_on_ = std::this_thread::get_id();
    {
      std::lock_guard<std::mutex> lock(g_open_queries_lock);
      g_open_queries.insert(this);
    }
    sqlite3_busy_timeout(db_, BusyTimeoutMs());
    sqlite3_exec(db_, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
    path_ = path;
  }
  if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
          SQLITE_OK ||
      stmt_ == nullptr) {
    error_ = sqlite3_errmsg(db_);
    Finish();
    failed_ = true;
    return false;
  }
  int i = 1;
  for (const std::string& t : texts) {
    sqlite3_bind_text(stmt_, i++, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
  }
  for (long long n : numbers) sqlite3_bind_int64(stmt_, i++, n);
  return true;
}

bool ChartQuery::Next() {
  if (stmt_ == nullptr) return false;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) {
    error_ = sqlite3_errmsg(db_);
    failed_ = true;
  }
  Finish();
  return false;
}

bool ChartQuery::IsNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

long long ChartQuery::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

bool ChartQuery::Number(int column, double* value) const {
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

const char* ChartQuery::Text(int column, size_t* size) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  *size = static_cast<size_t>(sqlite3_column_bytes(stmt_, column));
  return text != nullptr ? text : "";
}

}  // namespace tcs
