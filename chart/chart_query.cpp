// One SELECT of the chart on a read connection of its own.
#include "chart/chart_query.h"

#include <mutex>
#include <set>

namespace tcs {

namespace {
std::mutex g_open_queries_lock;
std::set<ChartQuery*> g_open_queries;  // with a connection open; guarded by the lock
}  // namespace

void ReleaseLostChartConnections() {
  std::vector<ChartQuery*> lost;
  {
    std::lock_guard<std::mutex> lock(g_open_queries_lock);
    for (ChartQuery* q : g_open_queries) {
      if (q->opened_on_ == std::this_thread::get_id() && !q->stmt_.IsPrepared() &&
          q->reader_ != nullptr && q->reader_->OpenedBeforeALoss()) {
        lost.push_back(q);
      }
    }
  }
  // Only this thread uses these, and it is here: none is in use or destroyed meanwhile.
  for (ChartQuery* q : lost) q->CloseConnection();
}

ChartQuery::~ChartQuery() { Close(); }

void ChartQuery::Finish() {
  stmt_.Finish();
  // Opened before a folder's connection lost the file's log, it shares the lost log's memory and
  // keeps every new connection of the process from opening: let go at once.
  if (reader_ != nullptr && reader_->OpenedBeforeALoss()) CloseConnection();
}

void ChartQuery::CloseConnection() {
  if (reader_ != nullptr) {
    reader_.reset();
    std::lock_guard<std::mutex> lock(g_open_queries_lock);
    g_open_queries.erase(this);
  }
}

void ChartQuery::Use(const Database& folder) {
  if (folder_ == &folder) return;
  Close();
  folder_ = &folder;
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
  try {
    if (folder_ == nullptr) throw DbError("no database to read");
    if (reader_ == nullptr) {
      // Read and write, never create: a missing file is an error, not a new empty database.
      reader_ = std::make_unique<Database>(folder_->OpenReader());
      opened_on_ = std::this_thread::get_id();
      std::lock_guard<std::mutex> lock(g_open_queries_lock);
      g_open_queries.insert(this);
    }
    stmt_ = reader_->Prepare(sql);
    int i = 1;
    for (const std::string& t : texts) stmt_.BindText(i++, t);
    for (long long n : numbers) stmt_.BindInt(i++, n);
    return true;
  } catch (const DbError& e) {
    error_ = e.what();
    Finish();
    failed_ = true;
    return false;
  }
}

bool ChartQuery::Next() {
  if (!stmt_.IsPrepared()) return false;
  try {
    if (stmt_.Step()) return true;
  } catch (const DbError& e) {
    error_ = e.what();
    failed_ = true;
  }
  Finish();
  return false;
}

bool ChartQuery::IsNull(int column) const { return stmt_.IsNull(column); }

long long ChartQuery::Int(int column) const { return stmt_.Int(column); }

bool ChartQuery::Number(int column, double* value) const { return stmt_.Number(column, value); }

const char* ChartQuery::Text(int column, size_t* size) const {
  return stmt_.TextData(column, size);
}

}  // namespace tcs
