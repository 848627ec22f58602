// Peak resident memory of the record import: 1,000,000 records (8 modules) in one file, made
// by a child process, imported with the program's own code. Nothing may grow with the file.
// Usage: bench_import_memory [parent folder] [records]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "acquisition/program_tables.h"
#include "bench/bench_folder.h"
#include "bench/bench_database.h"
#include "bench/resident_memory.h"
#include "import/record_import.h"
#include "support/status_requests.h"
#include "store/config_cache.h"
#include "sim/files.h"
#include "store/database.h"
#include "tests/core/db_helpers.h"

namespace {

class QuietStatus : public tcs::StatusRequests {
 public:
  void StatusText(const std::string&) override {}
  void StatusProgress(const std::string&) override {}
  void StatusStep(int) override {}
  void StatusReset() override {}
  void StatusClose() override {}
  void Message(const std::string&) override {}
};

// Writes the file in a child process, in pieces, so that none of it lands in this process.
bool MakeFile(const std::string& path, int count) {
  const pid_t child = fork();
  if (child == 0) {
    std::ofstream out(path, std::ios::binary);
    tcs::sim::SimOptions values;
    values.modules = 8;
    values.decimals_code = 1;
    const int piece = 10000;
    for (int done = 0; done < count; done += piece) {
      const int n = count - done < piece ? count - done : piece;
      out << tcs::sim::MakeRecordFile(values, tcs::sim::AddSeconds({2024, 1, 1, 0, 0, 0}, done), 1,
                                      n);
    }
    _exit(out ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 2 ? std::stoi(argv[2]) : 1000000;
  tcs::BenchFolder folder(tcs::BenchParent(argc, argv));
  const std::string drive = tcs::AppDir() + "drive/";
  std::filesystem::create_directories(drive);
  if (!MakeFile(drive + "0001.BIN", count)) {
    std::fprintf(stderr, "cannot write the record file\n");
    return 1;
  }
  // Started as the program starts: tables, the folder's connection, configuration.
  tcs::CreateTables(tcs::BenchDb());
  tcs::BenchDb().Connect();
  tcs::ConfigCache config;
  config.Load(tcs::BenchDb());
  tcs::ExecSql(tcs::BenchDb(), "update config set modecnt = 8, pointcnt = 2");
  config.module_count = 8;
  config.point_count = 2;
  const long idle = tcs::bench::ResidentKb();
  QuietStatus status;
  const tcs::ImportOutcome outcome = tcs::ImportFolder(tcs::BenchDb(), drive, status, config);
  const long peak = tcs::bench::PeakResidentKb();
  std::printf("%d records imported: %s, %lld rows\n", count, outcome.Succeeded() ? "yes" : "NO",
              outcome.rows_imported);
  std::printf("idle resident %.1f MB, peak %.1f MB, peak above idle %.1f MB (target < 40 MB)\n",
              idle / 1024.0, peak / 1024.0, (peak - idle) / 1024.0);
  return outcome.Succeeded() ? 0 : 1;
}
