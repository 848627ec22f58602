// Acquisition cycles per second: one INSERT of 56 values per cycle through ExecSql, each
// committed on its own, for the shared connection's settings and for stricter ones.
// Usage: bench_insert_rate [parent folder]
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "acquisition/program_tables.h"
#include "bench/bench_folder.h"
#include "bench/bench_database.h"
#include "store/database.h"
#include "tests/core/db_helpers.h"

namespace {

// Each INSERT fills the columns val1 through val56.
constexpr int kValues = 56;
constexpr int kMaxCycles = 3000;
constexpr double kMaxSeconds = 5;

using SteadyClock = std::chrono::steady_clock;

// Builds one cycle's INSERT with a fixed time: value c is 20 + (n + c) % 50 with c % 10 as its one
// decimal, so for n = 0 value 1 is "21.1" and value 10 is "30.0".
std::string Cycle(int n) {
  std::string columns = "dtime2";
  std::string values = "'2024-01-01 00:00:00'";
  for (int c = 1; c <= kValues; ++c) {
    columns += ",val" + std::to_string(c);
    values += "," + std::to_string(20 + (n + c) % 50) + "." + std::to_string(c % 10);
  }
  return "INSERT INTO newdata(" + columns + ") VALUES (" + values + ")";
}

struct Mode {
  const char* name;
  std::vector<std::string> pragmas;  // run after ConnectDatabase
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<Mode> modes = {
      {"WAL, synchronous=NORMAL (the shared connection's setting)", {}},
      {"WAL, synchronous=FULL", {"PRAGMA synchronous=FULL"}},
      {"rollback journal, synchronous=FULL (SQLite's default)",
       {"PRAGMA journal_mode=DELETE", "PRAGMA synchronous=FULL"}},
  };
  double program_rate = 0;
  try {
    for (const Mode& mode : modes) {
      // The BenchFolder is scoped to one iteration, so each mode creates its tables and connects
      // through a fresh folder object.
      tcs::BenchFolder folder(tcs::BenchParent(argc, argv));
      tcs::CreateTables(tcs::BenchDb());
      tcs::BenchDb().Connect();
      for (const std::string& pragma : mode.pragmas) tcs::ExecSql(tcs::BenchDb(), pragma);
      const auto start = SteadyClock::now();
      double seconds = 0;
      int cycles = 0;
      // Stops at 3000 cycles or 5 s, whichever comes first; both start at zero, so at least one
      // cycle runs and the rate below is positive.
      while (cycles < kMaxCycles && seconds < kMaxSeconds) {
        if (!tcs::ExecSql(tcs::BenchDb(), Cycle(cycles))) {
          std::fprintf(stderr, "insert failed (see the log)\n");
          return 2;
        }
        ++cycles;
        seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
      }
      const double rate = cycles / seconds;
      // Only the first mode's rate is kept for the target, because every later rate is positive
      // and never resets it.
      if (program_rate == 0) program_rate = rate;
      std::printf("%-58s %6d cycles in %.2f s: %8.0f cycles/s\n", mode.name, cycles, seconds, rate);
    }
  } catch (const tcs::DbError& e) {
    std::fprintf(stderr, "database error: %s\n", e.what());
    return 2;
  }
  // Exits with 0 when that rate reaches 200 cycles/s and 1 when it falls short; 2 is used only for
  // insert or database failures.
  const bool met = program_rate >= 200;
  std::printf("target (>= 200 cycles/s with the shared connection's setting): %s\n",
              met ? "met" : "MISSED");
  return met ? 0 : 1;
}
