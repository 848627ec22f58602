// One SELECT of the chart on a read connection of its own, stepped row by row, so that a long
// read never holds the folder's connection or its lock.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "store/database.h"

namespace tcs {

// Closes the idle read connections that this thread opened before a folder's connection lost the
// file's log (Database::LogLosses): SQLite would give every new connection of the process the lost log's memory
// while one of them stays open. The window calls it now and then; a query closes its own at its
// next use anyway.
void ReleaseLostChartConnections();

class ChartQuery {
 public:
  // Reads the folder's database file on a reader of its own (Database::Use::kReader); the
  // folder's database must outlive the query.
  ChartQuery() = default;
  explicit ChartQuery(const Database& folder) : folder_(&folder) {}
  // Reads another folder's database from the next Prepare on (the reader is closed).
  void Use(const Database& folder);
  ~ChartQuery();
  ChartQuery(const ChartQuery&) = delete;
  ChartQuery& operator=(const ChartQuery&) = delete;

  // Prepares sql on the reader (opened when closed) and binds the texts to ?1, ?2, ... and then the
  // numbers to the next parameters. False with SQLite's text in Error().
  bool Prepare(const std::string& sql, const std::vector<std::string>& texts = {},
               const std::vector<long long>& numbers = {});
  // True with a row to read; false at the end or on a failure (then Failed(), with the DbError's
  // text in Error()). A chart reads on in steps between repaints: the failure is kept for it.
  bool Next();
  bool Failed() const { return failed_; }
  const std::string& Error() const { return error_; }
  const std::string& Sql() const { return sql_; }
  bool Active() const { return stmt_.IsPrepared(); }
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

  const Database* folder_ = nullptr;
  std::unique_ptr<Database> reader_;
  std::thread::id opened_on_;  // the thread that opened it, the only one that uses it
  Statement stmt_;
  std::string sql_;
  std::string error_;
  bool failed_ = false;
};

}  // namespace tcs
