// One SELECT of the chart on a read connection of its own, stepped row by row, so that a long
// read never holds the shared connection or its lock.
#pragma once

#include <string>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tcs {

// Closes the idle read connections that this thread opened before the shared connection lost its
// log (LogLosses): SQLite would give every new connection of the process the lost log's memory
// while one of them stays open. The window calls it now and then; a query closes its own at its
// next use anyway.
void ReleaseLostChartConnections();

class ChartQuery {
 public:
  ChartQuery() = default;
  ~ChartQuery();
  ChartQuery(const ChartQuery&) = delete;
  ChartQuery& operator=(const ChartQuery&) = delete;

  // Prepares sql on the database file of the program (the connection is opened, or opened
  // again when the program folder changed) and binds the texts to ?1, ?2, ... and then the
  // numbers to the next parameters. False with SQLite's text in Error().
  bool Prepare(const std::string& sql, const std::vector<std::string>& texts = {},
               const std::vector<long long>& numbers = {});
  // True with a row to read; false at the end or on a failure (then Failed()).
  bool Next();
  bool Failed() const { return failed_; }
  const std::string& Error() const { return error_; }
  const std::string& Sql() const { return sql_; }
  bool Active() const { return stmt_ != nullptr; }
  // The row's columns.
  bool IsNull(int column) const;
  long long Int(int column) const;
  // A number column's value; false for NULL and for a text that is no number.
  bool Number(int column, double* value) const;
  const char* Text(int column, size_t* size) const;
  // Ends the statement (its read snapshot with it); the connection stays open (unless the shared
  // connection lost its log since it was opened).
  void Finish();
  // Closes the connection too.
  void Close();

 private:
  void CloseConnection();
  friend void ReleaseLostChartConnections();

  sqlite3* db_ = nullptr;
  int opened_at_ = 0;  // LogLosses() when db_ was opened
  std::thread::id opened_on_;  // the thread that opened it, the only one that uses it
  std::string path_;
  sqlite3_stmt* stmt_ = nullptr;
  std::string sql_;
  std::string error_;
  bool failed_ = false;
};

}  // namespace tcs
