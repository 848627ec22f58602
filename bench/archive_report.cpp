// Benchmark of tcscan-cli report (run by hand): the test report of an archived day-long test
// (86,400 readings x 64 channels, three ambient channels, rise limits), as the workbook and as a
// PDF, timed as the user runs the command, from its start to its exit, with its peak memory. The
// command is the tcscan-cli next to this program. Then, in this process, the report's work on the
// rows (statistics, the channel sheet and the heat-run result, the workbook written without a
// curve picture) with and without the result sheet, for a half-day and a day-long test: time and
// the rise of the peak resident memory, which stays the same whatever the test's length.
//   bench_archive_report [parent folder, default /var/tmp] [runs, default 3]
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "acquisition/program_tables.h"
#include "archive/archive_channels.h"
#include "archive/archive_report.h"
#include "archive/archive_rows.h"
#include "archive/archive_schema.h"
#include "archive/archive_tests.h"
#include "archive/heat_run_result.h"
#include "bench/resident_memory.h"
#include "bench/bench_database.h"
#include "archive/archive_start.h"
#include "bench/archive_bench.h"
#include "bench/bench_folder.h"
#include "store/database.h"
#include "support/app_dir.h"

namespace tcs {
namespace {

using SteadyClock = std::chrono::steady_clock;

using bench::FillNewdata;

TestStart Start(const std::string& at) {
  TestStart s;
  s.started = at;
  s.module_count = 8;
  s.decimals = 1;
  // Three ambient channels, a rise limit on every other channel.
  ChannelTable table;
  for (int c = 1; c <= 3; ++c) table.MutableRow(c).ambient = true;
  // One ambient channel where the table takes no more.
  if (table.Check()) {
    table.MutableRow(2).ambient = false;
    table.MutableRow(3).ambient = false;
  }
  for (int c = 4; c <= kChannelCount; c += 2) table.MutableRow(c).rise_limit = 80;
  s.channels = table;
  s.unit = {"YE3-132M", "A-0042", "额定负载"};
  s.heat_run = HeatRunSettings{};
  s.interval_ms = 1000;
  return s;
}

// A white 4 x 4 bitmap in the bench folder, for the report's picture.
std::string SmallPicture() {
  const std::string path = AppDir() + "small.bmp";
  std::string b = "BM";
  const auto put = [&b](unsigned v, int bytes) {
    for (int i = 0; i < bytes; ++i) b += static_cast<char>(v >> (8 * i));
  };
  put(54 + 48, 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(4, 4);
  put(4, 4);
  put(1, 2);
  put(24, 2);
  for (int i = 0; i < 6; ++i) put(0, 4);
  b += std::string(48, '\xff');
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f != nullptr) {
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
  }
  return path;
}

// The report's work on the rows of test `id` as tcscan-cli report does it, but for the curve
// picture (a small one): ms, and the rise of the peak resident memory in kB.
bool InProcess(const ArchiveState& archive, long long id, bool with_result, double* ms,
               long* peak_kb) {
  Database& db = BenchDb();
  bench::RestartPeakResident();
  const long before = bench::ResidentKb();
  const auto t = SteadyClock::now();
  ArchivedTest test;
  std::vector<std::string> statistics;
  std::string error;
  ChannelTable table;
  if (!ReadTest(archive, db, id, &test, &error) || !TestStatistics(db, test, &statistics, &error) ||
      !LoadTestChannels(archive, db, test, ChannelTable(), &table, &error)) {
    std::printf("reading the test failed: %s\n", error.c_str());
    return false;
  }
  TestReportContent content = ReportContentOf(test, statistics, CompanyInfo());
  content.report_number = "RW-1";
  if (!FillReportSheets(archive, db, test, table, HeatRunSettings{}, with_result, &content,
                        &error)) {
    std::printf("the sheets failed: %s\n", error.c_str());
    return false;
  }
  Workbook book;
  FillTestReport(book, content, SmallPicture());
  book.SaveAs(AppDir() + (with_result ? "with.xlsx" : "without.xlsx"));
  *ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - t).count();
  *peak_kb = bench::PeakResidentKb() - before;
  return true;
}

// User and system time of the finished child processes so far.
double ChildrenCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

std::string Cli() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  std::string dir(path, n > 0 ? static_cast<size_t>(n) : 0);
  return dir.substr(0, dir.rfind('/') + 1) + "tcscan-cli";
}

}  // namespace
}  // namespace tcs

int main(int argc, char** argv) {
  using namespace tcs;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  BenchFolder folder(BenchParent(argc, argv));
  ArchiveState archive;
  CreateTables(tcs::BenchDb(), archive);
  tcs::BenchDb().Connect();
  StartNewTest(archive, tcs::BenchDb(), Start("2024-01-01 00:00:00"));
  FillNewdata(86400);
  const TestStartResult next = StartNewTest(archive, tcs::BenchDb(), Start("2024-01-02 00:00:00"));
  if (!next.started || next.archived_rows != 86400) {
    std::printf("the day-long test was not archived: %s\n", next.message.c_str());
    return 1;
  }
  // A half-day test, archived in turn, to show the memory does not follow the length.
  FillNewdata(43200);
  const TestStartResult half = StartNewTest(archive, tcs::BenchDb(), Start("2024-01-03 00:00:00"));
  tcs::BenchDb().Close();
  // The workbook, then the same report as a PDF, side by side.
  for (const std::string format : {"", " --pdf"}) {
    const std::string command = Cli() + " report " + std::to_string(next.archived_id) + format +
                                " --dir '" + AppDir() + "' >/dev/null 2>&1";
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
      const double cpu = ChildrenCpuMs();
      const auto t = SteadyClock::now();
      const int status = std::system(command.c_str());
      const double ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - t).count();
      if (status != 0) {
        std::printf("%s failed (status %d)\n", command.c_str(), status);
        return 1;
      }
      std::printf(
          "tcscan-cli report%s of a day-long test (86400 rows x 64): %.0f ms (cpu %.0f ms)\n",
          format.c_str(), ms, ChildrenCpuMs() - cpu);
      best = std::min(best, ms);
    }
    std::printf("report%s best of %d: %.0f ms\n", format.c_str(), runs, best);
  }
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  std::printf("tcscan-cli report peak resident memory: %ld kB\n", usage.ru_maxrss);

  for (const auto& [id, rows] : {std::pair<long long, int>{half.archived_id, 43200},
                                 std::pair<long long, int>{next.archived_id, 86400}}) {
    for (const bool with_result : {false, true}) {
      double best_ms = 1e9;
      long peak = 0;
      for (int i = 0; i < runs; ++i) {
        double ms = 0;
        long kb = 0;
        if (!InProcess(archive, id, with_result, &ms, &kb)) return 1;
        best_ms = std::min(best_ms, ms);
        peak = std::max(peak, kb);
      }
      std::printf("report work on %d rows x 64, %s the result sheet: %.0f ms, peak +%ld kB\n",
                  rows, with_result ? "with" : "without", best_ms, peak);
    }
  }
  return 0;
}
