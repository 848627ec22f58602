// Record import rate: one file of 200,000 records with 8 modules (and its information file),
// imported by `tcscan-cli import` as a whole process and by the program's code in this
// process, side by side in each round with a plain C loop that inserts the same rows: the
// SQLite C interface, one prepared statement, one transaction, the values bound as numbers,
// and (second loop) the "indata" line of each record written with fprintf to a file kept open.
// The import's duplicate check runs in every import; two more runs show its other paths: the
// same drive imported again (every record found and skipped), and a history that holds a later
// row (every record looked up, none found).
// Usage: bench_import_rate [parent folder] [records] [rounds]
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "acquisition/program_tables.h"
#include "bench/bench_folder.h"
#include "bench/bench_database.h"
#include "import/record_format.h"
#include "import/record_import.h"
#include "support/status_requests.h"
#include "store/config_cache.h"
#include "sim/files.h"
#include "store/database.h"
#include "tests/core/db_helpers.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

class QuietStatus : public tcs::StatusRequests {
 public:
  void StatusText(const std::string&) override {}
  void StatusProgress(const std::string&) override {}
  void StatusStep(int step) override { steps += step; }
  void StatusReset() override {}
  void StatusClose() override {}
  void Message(const std::string&) override {}
  long long steps = 0;
};

// What the plain loop starts from: the record's time text, its 64 values and its log text.
struct Row {
  std::string time;
  double values[64];
  std::string line;
};

// Wall and processor seconds of one run.
struct Cost {
  double wall = 0;
  double cpu = 0;
};

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

template <typename F>
Cost Measure(int who, F&& work) {
  const double cpu0 = CpuSeconds(who);
  const auto t0 = SteadyClock::now();
  work();
  Cost cost;
  cost.wall = std::chrono::duration<double>(SteadyClock::now() - t0).count();
  cost.cpu = CpuSeconds(who) - cpu0;
  return cost;
}

void Must(int rc, sqlite3* db, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
  std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
  std::exit(1);
}

// The plain loop: what a C programmer writes for the same rows.
void PlainLoop(const std::vector<Row>& rows, const std::string& log_path) {
  sqlite3* db = nullptr;
  Must(sqlite3_open_v2(tcs::DatabaseFileIn(tcs::AppDir()).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db,
       "open");
  sqlite3_busy_timeout(db, 5000);
  std::FILE* log = log_path.empty() ? nullptr : std::fopen(log_path.c_str(), "ab");
  Must(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  std::string sql = "insert into olddata(dtime,";
  for (int k = 1; k <= 64; ++k) sql += "val" + std::to_string(k) + ",";
  sql += "dtime2) values (?";
  for (int k = 1; k <= 65; ++k) sql += ",?";
  sql += ")";
  sqlite3_stmt* insert = nullptr;
  Must(sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr), db, "prepare");
  char now_text[32] = "";
  time_t shown = 0;
  for (const Row& r : rows) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    if (ts.tv_sec != shown) {
      shown = ts.tv_sec;
      tm local{};
      localtime_r(&shown, &local);
      strftime(now_text, sizeof now_text, "%Y-%m-%d %H:%M:%S", &local);
    }
    sqlite3_bind_text(insert, 1, r.time.c_str(), static_cast<int>(r.time.size()), SQLITE_STATIC);
    for (int c = 0; c < 64; ++c) sqlite3_bind_double(insert, c + 2, r.values[c]);
    sqlite3_bind_text(insert, 66, now_text, -1, SQLITE_STATIC);
    Must(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
    if (log != nullptr) {
      std::fprintf(log, "[%s:%03ld] %s\r\n", now_text, ts.tv_nsec / 1000000, r.line.c_str());
    }
  }
  sqlite3_finalize(insert);
  Must(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
  if (log != nullptr) std::fclose(log);
}

void ImportInProcess(const std::string& drive, tcs::ConfigCache& config,
                     long long expected_rows) {
  QuietStatus status;
  const tcs::ImportOutcome outcome = tcs::ImportFolder(tcs::BenchDb(), drive, status, config);
  if (!outcome.Succeeded() || outcome.rows_imported != expected_rows) {
    std::fprintf(stderr, "import: %lld rows, %lld skipped, %s\n", outcome.rows_imported,
                 outcome.records_skipped, outcome.Succeeded() ? "complete" : "FAILED");
  }
}

// tcscan-cli import as the user runs it, its terminal output discarded.
void ImportCommand(const std::string& cli, const std::string& drive) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    execl(cli.c_str(), cli.c_str(), "import", drive.c_str(), "--dir", tcs::AppDir().c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "tcscan-cli failed\n");
}

void EmptyHistory() {
  tcs::BenchDb().Close();
  tcs::Database db(tcs::DatabaseFileIn(tcs::AppDir()), tcs::Database::Use::kOperation);
  db.Exec("delete from olddata");
  db.SelectAll("PRAGMA wal_checkpoint(TRUNCATE)");
}

std::string Rate(int count, const Cost& c) {
  char text[96];
  std::snprintf(text, sizeof text, "%6.2f s wall (%7.0f records/s), %5.2f s cpu", c.wall,
                count / c.wall, c.cpu);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 2 ? std::stoi(argv[2]) : 200000;
  const int rounds = argc > 3 ? std::stoi(argv[3]) : 3;
  const std::string cli =
      std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/tcscan-cli";
  tcs::BenchFolder folder(tcs::BenchParent(argc, argv));
  tcs::CreateTables(tcs::BenchDb());
  tcs::BenchDb().Connect();
  tcs::ConfigCache config;
  config.module_count = 1;
  config.point_count = 1;
  const std::string drive = tcs::AppDir() + "drive/";
  std::filesystem::create_directories(drive);
  tcs::sim::SimOptions values;
  values.modules = 8;
  values.decimals_code = 1;
  const std::string bytes = tcs::sim::MakeRecordFile(values, {2024, 1, 1, 0, 0, 0}, 1, count);
  std::string error;
  if (!tcs::sim::WriteBytes(drive + "0001.BIN", bytes, &error) ||
      !tcs::sim::WriteBytes(drive + "INFORMATION.BIN", tcs::sim::MakeInformationFile(8, 1),
                            &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The plain loop is handed its rows ready: numbers, texts and log lines.
  std::vector<Row> rows(static_cast<size_t>(count));
  tcs::DecodedRecord decoded;
  for (int i = 0; i < count; ++i) {
    tcs::DecodeRecord(reinterpret_cast<const uint8_t*>(bytes.data()) + i * tcs::kRecordSize, 64, 2,
                      &decoded);
    Row& r = rows[static_cast<size_t>(i)];
    r.time = decoded.time;
    for (int c = 0; c < 64; ++c) {
      const std::string& v = decoded.readings[static_cast<size_t>(c)];
      std::from_chars(v.data(), v.data() + v.size(), r.values[c]);
    }
    r.line = tcs::IndataLine(decoded);
  }
  const std::string plain_log = tcs::AppDir() + "plain_indata.log";

  std::printf("%d records of 8 modules (64 readings), two decimals, \"indata\" line per record\n",
              count);
  double best_command = 0, best_in_process = 0;
  for (int round = 1; round <= rounds; ++round) {
    EmptyHistory();
    const Cost plain = Measure(RUSAGE_SELF, [&] { PlainLoop(rows, ""); });
    EmptyHistory();
    const Cost plain_log_cost = Measure(RUSAGE_SELF, [&] { PlainLoop(rows, plain_log); });
    EmptyHistory();
    const Cost command = Measure(RUSAGE_CHILDREN, [&] { ImportCommand(cli, drive); });
    EmptyHistory();
    const Cost in_process = Measure(RUSAGE_SELF, [&] { ImportInProcess(drive, config, count); });
    // The same drive again: every record is found and skipped.
    const Cost again = Measure(RUSAGE_SELF, [&] { ImportInProcess(drive, config, 0); });
    // A history with a later row: every record is looked up, none is found.
    EmptyHistory();
    tcs::ExecSql(tcs::BenchDb(), "insert into olddata(dtime) values ('2099-01-01 00:00:00')");
    const Cost looked_up = Measure(RUSAGE_SELF, [&] { ImportInProcess(drive, config, count); });

    std::printf("round %d\n", round);
    std::printf("  plain loop                 %s\n", Rate(count, plain).c_str());
    std::printf("  plain loop with log line   %s\n", Rate(count, plain_log_cost).c_str());
    std::printf("  tcscan-cli import          %s\n", Rate(count, command).c_str());
    std::printf("  import in this process     %s\n", Rate(count, in_process).c_str());
    std::printf("  same drive again (skipped) %s\n", Rate(count, again).c_str());
    std::printf("  every record looked up     %s\n", Rate(count, looked_up).c_str());
    const double command_ratio = plain_log_cost.wall / command.wall;
    const double in_process_ratio = plain_log_cost.wall / in_process.wall;
    std::printf(
        "  rate / plain loop with log line: tcscan-cli %.2f (cpu %.2f), in process %.2f (cpu "
        "%.2f), looked up %.2f; tcscan-cli / plain loop without log %.2f\n",
        command_ratio, plain_log_cost.cpu / command.cpu, in_process_ratio,
        plain_log_cost.cpu / in_process.cpu, plain_log_cost.wall / looked_up.wall,
        plain.wall / command.wall);
    if (command_ratio > best_command) best_command = command_ratio;
    if (in_process_ratio > best_in_process) best_in_process = in_process_ratio;
  }
  std::printf("best: tcscan-cli %.2f, in process %.2f of the plain loop with log line "
              "(target >= 0.70)\n",
              best_command, best_in_process);
  return 0;
}
