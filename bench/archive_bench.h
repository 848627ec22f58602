// The archive benchmarks' one way to fill newdata with a long test.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "store/database.h"
#include "bench/bench_database.h"

namespace tcs::bench {

// The time of reading s of a test that began 2024-01-01 00:00:00, one reading a second.
inline std::string ArchiveBenchTime(long long s) {
  char text[64];
  std::snprintf(text, sizeof text, "2024-01-%02lld %02lld:%02lld:%02lld", 1 + s / 86400,
                s / 3600 % 24, s / 60 % 60, s % 60);
  return text;
}

// newdata filled with `rows` readings of 64 channels, one per second, one decimal.
inline void FillNewdata(long long rows) {
  sqlite3* db = nullptr;
  sqlite3_open(DatabaseFileIn(AppDir()).c_str(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  std::string sql = "INSERT INTO newdata(dtime2";
  std::string marks = "?";
  for (int c = 1; c <= 64; ++c) {
    sql += ",val" + std::to_string(c);
    marks += ",?";
  }
  sql += ") VALUES (" + marks + ")";
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
  for (long long s = 0; s < rows; ++s) {
    const std::string t = ArchiveBenchTime(s);
    sqlite3_bind_text(stmt, 1, t.c_str(), -1, SQLITE_TRANSIENT);
    for (int c = 1; c <= 64; ++c) {
      sqlite3_bind_double(stmt, c + 1, ((s * (c + 7) / 60) % 2000 + c * 8) / 10.0);
    }
    sqlite3_step(stmt);
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

}  // namespace tcs::bench
