// Rows of newdata waiting in memory for the database, stored in order once it is free.
#include "acquisition/acquisition_store.h"

#include <algorithm>
#include <fstream>
#include <utility>

#include "store/database.h"

namespace tcs {

void PendingRows::Add(int cycle, std::string sql) { rows_.push_back(Row{cycle, std::move(sql)}); }

// Each row leaves the queue only after its own statement succeeds, so on kWaiting or kFailed the
// row that failed is still first and the next call resumes in the same order; rows already stored
// are not repeated.
PendingRows::Result PendingRows::Store(Database& db, int busy_wait_ms,
                                       const std::atomic<bool>* give_up) {
  while (!rows_.empty()) {
    try {
      db.ExecWithin(rows_.front().sql, busy_wait_ms, give_up);
    } catch (const DbError& e) {
      last_error_ = e.what();
      // A lock held elsewhere is expected and retried by a later call, so only other failures are
      // logged.
      if (e.Locked()) return Result::kWaiting;
      LogSqlFailure(e);
      return Result::kFailed;
    }
    rows_.pop_front();
  }
  return Result::kStored;
}

void PendingRows::DropFirst() {
  if (!rows_.empty()) rows_.pop_front();
}

std::deque<std::string> PendingRows::Statements() const {
  std::deque<std::string> out;
  for (const Row& row : rows_) out.push_back(row.sql);
  return out;
}

bool PendingRows::SaveTo(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  // The header lines start with "--", which the sqlite3 shell reads as comments, so the file can
  // be fed to it unchanged.
  out << "-- 数据库被占用，测试结束时未能写入 newdata 的读数（按测试顺序）。\n"
      << "-- 写入方法：sqlite3 ZEB_DATA.db < 本文件\n";
  for (const Row& row : rows_) {
    // Leading spaces are dropped so each statement starts its line; a statement made only of
    // spaces is written as it is.
    const size_t start = row.sql.find_first_not_of(' ');
    out << (start == std::string::npos ? row.sql : row.sql.substr(start)) << ";\n";
  }
  out.flush();
  // The stream's state after the flush is false if any write above failed, so a partly written
  // file reports false.
  return static_cast<bool>(out);
}

int InsertBusyWaitMs(int interval_ms, int busy_timeout_ms, bool rows_waiting) {
  // A negative busy timeout counts as 0, so neither wait below goes negative.
  const int busy = std::max(0, busy_timeout_ms);
  if (rows_waiting) return std::min(busy, 100);
  // Example: interval 1000, busy timeout 5000 gives min(5000, max(100, 500)) = 500 ms; with rows
  // already waiting it gives 100 ms.
  return std::min(busy, std::max(100, interval_ms / 2));
}

int EndStoreWaitMs(int busy_timeout_ms) { return 4 * std::max(0, busy_timeout_ms); }

std::string StoreWaitText(size_t rows) {
  return "数据库被占用，" + std::to_string(rows) + " 条读数待写入";
}

std::string PendingRowsPath(const std::string& database_path, const std::string& time) {
  const size_t slash = database_path.find_last_of("/\\");
  // With no '/' or '\' in the path, the folder is empty and the file name alone is returned,
  // relative to the working directory.
  const std::string folder = slash == std::string::npos ? "" : database_path.substr(0, slash + 1);
  return folder + "ZEB_DATA_未写入读数_" + time + ".sql";
}

}  // namespace tcs
