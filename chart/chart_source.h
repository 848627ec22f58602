// Where the curve chart takes its points from: a data table, its time column, and which rows.
#pragma once

#include <string>

namespace tcs {

class Database;

struct ChartSource {
  static constexpr const char* kHistoryTable = "olddata";
  // The folder's database the rows are read from (on a reader of the chart's own); it must
  // outlive the reading.
  const Database* database = nullptr;
  std::string table = "newdata";
  std::string time_column = "dtime2";
  // Only rows whose time text lies between start and end, both included (compared as texts).
  bool ranged = false;
  std::string start;
  std::string end;
  // Rows keep being appended while the chart shows them (the running test): later readings
  // take the rows after the last one read, by ID.
  bool growing = false;
  // The test's interval in seconds, 0 when not known; with the rows' median spacing it sets
  // where a curve is broken (chart_gaps.h).
  double interval = 0;

  // The running test: the whole of newdata, growing.
  static ChartSource Live(const Database& db, double interval = 0) {
    ChartSource s;
    s.database = &db;
    s.growing = true;
    s.interval = interval;
    return s;
  }
  // The current test's rows as they are now, read once (the report's picture).
  static ChartSource Current(const Database& db, double interval = 0) {
    ChartSource s;
    s.database = &db;
    s.interval = interval;
    return s;
  }
  // The imported history between two time texts "yyyy-mm-dd hh:mm:ss", both included.
  static ChartSource History(const Database& db, const std::string& start,
                             const std::string& end) {
    ChartSource s;
    s.database = &db;
    s.table = kHistoryTable;
    s.time_column = "dtime";
    s.ranged = true;
    s.start = start;
    s.end = end;
    return s;
  }
};

}  // namespace tcs
