// Shared pieces of the chart benchmarks: a large database made once in /tmp, resident memory,
// and a probe of how long the window's thread stays away from its events.
#pragma once

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "acquisition/program_tables.h"
#include "bench/resident_memory.h"
#include "bench/bench_database.h"
#include "store/database.h"
#include "tests/core/db_helpers.h"
#include "support/app_dir.h"

namespace tcs::bench {

inline double MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// "yyyy-mm-dd hh:mm:ss" of 2024-01-01 00:00:00 + s seconds (no time zone: plain calendar).
inline std::string TimeText(long long s) {
  std::time_t t = 1704067200 + s;  // 2024-01-01 00:00:00 UTC
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

// A reading of channel c at second s: a slow wave per channel with a little noise.
inline double Reading(long long s, int c) {
  return 20.0 + c * 0.8 + ((s * (c + 7) / 60) % 200) / 10.0 + ((s * 31 + c * 17) % 7) / 10.0;
}

// Program folder `dir` (made when missing) whose table holds `rows` rows of 64 channels, one
// per second from 2024-01-01 00:00:00. Made once with one prepared INSERT in one transaction
// and kept for the next run. Sets AppDir and connects the folder's connection.
inline void PrepareDatabase(const std::string& dir, const std::string& table, long long rows) {
  std::filesystem::create_directories(dir);
  SetAppDir(dir);
  CreateTables(tcs::BenchDb());
  tcs::BenchDb().Connect();
  ResultSet rs;
  OpenQuery(tcs::BenchDb(), "select count(*) as n from " + table, rs);
  if (rs.AsInt("n") == rows) return;
  tcs::BenchDb().Close();
  const auto start = std::chrono::steady_clock::now();
  sqlite3* db = nullptr;
  sqlite3_open(DatabaseFileIn(AppDir()).c_str(), &db);
  sqlite3_exec(db, ("DELETE FROM " + table).c_str(), nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  const std::string time_column = table == "olddata" ? "dtime" : "dtime2";
  std::string sql = "INSERT INTO " + table + "(" + time_column;
  std::string marks = "?";
  for (int c = 1; c <= 64; ++c) {
    sql += ",val" + std::to_string(c);
    marks += ",?";
  }
  sql += ") VALUES (" + marks + ")";
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
  for (long long s = 0; s < rows; ++s) {
    const std::string t = TimeText(s);
    sqlite3_bind_text(stmt, 1, t.c_str(), -1, SQLITE_TRANSIENT);
    for (int c = 1; c <= 64; ++c) sqlite3_bind_double(stmt, c + 1, Reading(s, c));
    sqlite3_step(stmt);
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  std::printf("made %s: %lld rows x 64 channels in %s in %.1f s\n", DatabaseFileIn(AppDir()).c_str(), rows,
              table.c_str(), MsSince(start) / 1000);
  tcs::BenchDb().Connect();
}

// Fires as often as the event loop lets it; the longest gap between two firings is the
// longest time the window's thread was kept from its events.
class BlockProbe {
 public:
  BlockProbe() {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      if (now - last_ > longest_) longest_ = now - last_;
      last_ = now;
    });
  }
  void Start() {
    longest_ = 0;
    last_ = 0;  // a block right after the start counts from the start
    clock_.start();
    timer_.start();
  }
  double StopMs() {
    timer_.stop();
    const qint64 now = clock_.nsecsElapsed();
    if (now - last_ > longest_) longest_ = now - last_;
    return longest_ / 1e6;
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = -1;
  qint64 longest_ = 0;
};

}  // namespace tcs::bench
