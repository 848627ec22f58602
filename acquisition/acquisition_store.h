// The readings a test has taken but not yet stored: rows of newdata kept in memory, in order,
// while another connection holds the database; and the waits the acquisition allows for them.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <string>

namespace tcs {

class Database;

class PendingRows {
 public:
  enum class Result {
    kStored,   // nothing is left
    kWaiting,  // another connection holds the database: the rest stays, in order
    kFailed,   // a statement failed for another reason (LastError says why); it stays first
  };

  // Keeps the INSERT of a cycle's row behind the rows before it.
  void Add(int cycle, std::string sql);
  // Stores the rows, oldest first, each in its own statement. Each waits at most busy_wait_ms
  // for a lock held elsewhere, and none waits once *give_up (when given) is set.
  // A failure for another reason than that lock is logged.
  Result Store(Database& db, int busy_wait_ms, const std::atomic<bool>* give_up);
  // SQLite's text for the last statement that failed, kept until the next failure.
  const std::string& LastError() const { return last_error_; }

  bool Empty() const { return rows_.empty(); }
  size_t Size() const { return rows_.size(); }
  // The cycle of the oldest row; 0 when there is none.
  int FirstCycle() const { return rows_.empty() ? 0 : rows_.front().cycle; }
  void DropFirst();
  // Writes the rows as a script of statements (one a line, oldest first) that the sqlite3 shell
  // can run on the database later; false when the file cannot be written.
  bool SaveTo(const std::string& path) const;
  // The statements, oldest first.
  std::deque<std::string> Statements() const;

 private:
  struct Row {
    int cycle;
    std::string sql;
  };
  std::deque<Row> rows_;
  std::string last_error_;
};

// How long a cycle's INSERT may wait for a lock held elsewhere: the connection's busy timeout,
// but no more than half the interval (at least 100 ms), so that the readings keep their
// schedule; once rows are waiting, 100 ms at most, since the next cycle tries again anyway.
int InsertBusyWaitMs(int interval_ms, int busy_timeout_ms, bool rows_waiting);
// How long the end of a test (stop, a closing window) keeps trying to store the waiting rows
// before it saves them to a file instead: four busy timeouts.
int EndStoreWaitMs(int busy_timeout_ms);
// The status bar's text while rows wait: "数据库被占用，N 条读数待写入".
std::string StoreWaitText(size_t rows);
// The file beside the database that takes the rows still waiting when the test ends, named with
// the time "yyyymmddhhmmss": "ZEB_DATA_未写入读数_<time>.sql".
std::string PendingRowsPath(const std::string& database_path, const std::string& time);

}  // namespace tcs
