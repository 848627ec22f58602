// tcscan-cli: import, alarm conversion, history export and deletion without the window.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commands.h"

namespace {

const char kUsage[] =
    "usage: tcscan-cli COMMAND [ARGS] [--dir DIR]\n"
    "\n"
    "  import FOLDER         import the instrument's information and record files below FOLDER\n"
    "  alarms FILE           convert an alarm file into lines of the \"warning\" log\n"
    "  export-history        write every history row to a \"_历史明细记录.csv\" file\n"
    "  delete-history --yes  delete every history row\n"
    "  tests                 list the kept tests, the latest first (tab-separated)\n"
    "  export-test TEST      write test TEST's detail to a \"_测试明细记录.csv\" file\n"
    "  report TEST           write test TEST's report to a \"_测试报告.xls\" file\n"
    "  channels export FILE  write the channel table (names, limits) to a CSV file\n"
    "  channels import FILE  replace the channel table with a CSV file's\n"
    "\n"
    "  --dir DIR   the program folder (database, Log/, 导出数据/); default: the folder of\n"
    "              the executables\n"
    "\n"
    "Ctrl+C, SIGTERM and SIGHUP stop a running import or export as the stop button does:\n"
    "an import rolls back the file it was reading and keeps the files before, an export keeps\n"
    "the rows written so far. Exit status 0 on success, 130 after such a stop; otherwise the\n"
    "reason is on standard error.\n";

std::string ExecutableDir() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return "./";
  std::string dir(path, static_cast<size_t>(n));
  return dir.substr(0, dir.rfind('/') + 1);
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_NUMERIC, "C");
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string command = argv[1];
  tcs::cli::Invocation invocation;
  invocation.dir = ExecutableDir();
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dir") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "tcscan-cli: --dir needs a folder\n");
        return 2;
      }
      invocation.dir = argv[++i];
      if (invocation.dir.empty() || invocation.dir.back() != '/') invocation.dir += '/';
    } else if (arg.compare(0, 2, "--") == 0) {
      invocation.flags.push_back(arg);
    } else {
      invocation.positional.push_back(arg);
    }
  }

  if (command == "import") return tcs::cli::RunImport(invocation);
  if (command == "alarms") return tcs::cli::RunAlarms(invocation);
  if (command == "export-history") return tcs::cli::RunExportHistory(invocation);
  if (command == "delete-history") return tcs::cli::RunDeleteHistory(invocation);
  if (command == "tests") return tcs::cli::RunTests(invocation);
  if (command == "export-test") return tcs::cli::RunExportTest(invocation);
  if (command == "report") return tcs::cli::RunReport(invocation);
  if (command == "channels") return tcs::cli::RunChannels(invocation);
  std::fprintf(stderr, "tcscan-cli: unknown command '%s'\n\n%s", command.c_str(), kUsage);
  return 2;
}
