// Benchmark of tcscan-cli report (run by hand): the test report of an archived day-long test
// (86,400 readings x 64 channels), as the workbook and as a PDF, timed as the user runs the
// command, from its start to its exit. The command is the tcscan-cli next to this program.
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
#include "archive/archive_schema.h"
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
  return s;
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
  return 0;
}
