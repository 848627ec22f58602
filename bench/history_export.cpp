// History export speed and memory: rows per second of the export next to a bare loop that reads
// the same rows with SQLite and writes the same CSV with stdio, in the same run; and the peak
// resident memory of an export of 100,000 and of 1,000,000 rows, each in a fresh process.
// Usage: bench_history_export [parent folder] [rows, default 1000000]
#include "acquisition/program_tables.h"
#include "history/history_export.h"
#include "bench/bench_database.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_folder.h"
#include "store/database.h"
#include "support/app_dir.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

class NullStatus : public tcs::StatusRequests {
 public:
  void StatusText(const std::string&) override {}
  void StatusProgress(const std::string&) override {}
  void StatusStep(int) override {}
  void StatusReset() override {}
  void StatusClose() override {}
  void Message(const std::string& text) override { last = text; }
  std::string last;
};

// Appends rows first..last (1-based) with all 64 channels, one decimal as the instrument gives.
void AddRows(long long first, long long last) {
  tcs::Database db(tcs::AppDir() + "ZEB_DATA.db", tcs::Database::Use::kOperation);
  db.BeginTransaction();
  std::string sql = "insert into olddata(dtime,dtime2";
  std::string marks = "?,?";
  for (int n = 1; n <= 64; ++n) {
    sql += ",val" + std::to_string(n);
    marks += ",?";
  }
  tcs::Statement insert = db.Prepare(sql + ") values (" + marks + ")");
  for (long long r = first; r <= last; ++r) {
    char time[32];
    std::snprintf(time, sizeof(time), "2024-%02lld-%02lld %02lld:%02lld:%02lld",
                  1 + r / 2678400 % 12, 1 + r / 86400 % 28, r / 3600 % 24, r / 60 % 60, r % 60);
    insert.BindText(1, time);
    insert.BindText(2, "2024-12-01 08:00:00");
    for (int n = 1; n <= 64; ++n) insert.BindDouble(2 + n, 20 + ((r * 7 + n * 13) % 1000) / 10.0);
    insert.Step();
    insert.Reset();
  }
  insert = tcs::Statement();
  db.Commit();
  // As a program that has run a while finds it: the rows in the database file, not its log.
  db.SelectAll("PRAGMA wal_checkpoint(TRUNCATE)");
}

double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
         (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void PutField(std::FILE* out, const char* text, size_t size, bool first) {
  if (!first) std::fputc(',', out);
  if (std::strpbrk(text, ",\"\r\n") == nullptr) {
    std::fwrite(text, 1, size, out);
    return;
  }
  std::fputc('"', out);
  for (size_t i = 0; i < size; ++i) {
    if (text[i] == '"') std::fputc('"', out);
    std::fputc(text[i], out);
  }
  std::fputc('"', out);
}

// The bare loop: the same file, written as directly as SQLite and stdio allow.
long long BareLoop(const std::string& db_path, const std::string& file) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "select * from olddata order by id", -1, &stmt, nullptr);
  std::FILE* out = std::fopen(file.c_str(), "wb");
  std::setvbuf(out, nullptr, _IOFBF, 1 << 16);
  std::fputs("\xEF\xBB\xBF", out);
  long long rows = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    int skipped = 0;
    for (int c = 0; c < 67; ++c) {
      const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
      const size_t size = static_cast<size_t>(sqlite3_column_bytes(stmt, c));
      if (c >= 3 && (text == nullptr || size == 0)) {
        ++skipped;
        continue;
      }
      for (; skipped > 0; --skipped) std::fputc(',', out);
      PutField(out, text != nullptr ? text : "", size, c == 0);
    }
    std::fputs("\r\n", out);
    ++rows;
  }
  std::fclose(out);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

double Seconds(SteadyClock::time_point since) {
  return std::chrono::duration<double>(SteadyClock::now() - since).count();
}

// Runs one export in a fresh process of this program and returns its peak resident memory in
// kB (-1 on failure).
long PeakOfExportProcess(const std::string& dir) {
  const pid_t child = fork();
  if (child == 0) {
    execl("/proc/self/exe", "bench_history_export", "--export-only", dir.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return usage.ru_maxrss;
}

bool SameFile(const std::string& a, const std::string& b) {
  const std::string command = "cmp -s '" + a + "' '" + b + "'";
  return std::system(command.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--export-only") == 0) {
    NullStatus status;
    const tcs::ExportResult result = tcs::ExportHistory(tcs::BenchDb(), argv[2], tcs::Clock(), status);
    return result.end == tcs::ExportResult::kDone ? 0 : 1;
  }
  const long long rows = argc > 2 ? std::atoll(argv[2]) : 1000000;
  const long long small = rows / 10;
  try {
    tcs::BenchFolder folder(tcs::BenchParent(argc, argv));
    const std::string dir = tcs::AppDir();
    tcs::CreateTables(tcs::BenchDb());
    tcs::BenchDb().Connect();
    tcs::BenchDb().Close();

    std::printf("history export, 64 channels\n");
    AddRows(1, small);
    const long small_peak = PeakOfExportProcess(dir);
    std::printf("  peak resident memory, export of %lld rows:   %6ld kB\n", small, small_peak);
    AddRows(small + 1, rows);
    const long large_peak = PeakOfExportProcess(dir);
    std::printf("  peak resident memory, export of %lld rows: %6ld kB  (%+ld kB)\n", rows,
                large_peak, large_peak - small_peak);

    // Both readers side by side, in turns, best of each; wall time and the process's CPU time
    // (the machine may be shared: CPU time is what the export itself costs).
    const std::string bare_file = dir + "bare.csv";
    double bare_wall = 1e30, bare_cpu = 1e30, export_wall = 1e30, export_cpu = 1e30;
    long long bare_rows = 0;
    tcs::ExportResult result;
    for (int round = 0; round < 2; ++round) {
      auto start = SteadyClock::now();
      double cpu = CpuSeconds();
      bare_rows = BareLoop(dir + "ZEB_DATA.db", bare_file);
      bare_wall = std::min(bare_wall, Seconds(start));
      bare_cpu = std::min(bare_cpu, CpuSeconds() - cpu);

      NullStatus status;
      start = SteadyClock::now();
      cpu = CpuSeconds();
      result = tcs::ExportHistory(tcs::BenchDb(), dir, tcs::Clock(), status);
      export_wall = std::min(export_wall, Seconds(start));
      export_cpu = std::min(export_cpu, CpuSeconds() - cpu);
      if (result.end != tcs::ExportResult::kDone) {
        std::fprintf(stderr, "export failed: %s\n", status.last.c_str());
        return 2;
      }
    }
    std::printf(
        "  bare loop (sqlite3 + stdio): %lld rows, best %.2f s wall = %.0f rows/s, %.2f s "
        "CPU = %.0f rows/s\n",
        bare_rows, bare_wall, bare_rows / bare_wall, bare_cpu, bare_rows / bare_cpu);
    std::printf(
        "  ExportHistory:               %lld rows, best %.2f s wall = %.0f rows/s, %.2f s "
        "CPU = %.0f rows/s\n",
        result.rows, export_wall, result.rows / export_wall, export_cpu, result.rows / export_cpu);
    std::printf("  ratio export / bare: %.2f by wall time, %.2f by CPU time (target >= 0.70)\n",
                bare_wall / export_wall, bare_cpu / export_cpu);
    std::printf("  files identical: %s\n", SameFile(bare_file, result.file) ? "yes" : "NO");
  } catch (const tcs::DbError& e) {
    std::fprintf(stderr, "database: %s\n", e.what());
    return 2;
  }
  return 0;
}
