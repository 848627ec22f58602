// tcscan-cli's command line: the window's menu commands without the window, and the database's
// backup. Its main() is app/cli_main.cpp, which hands in what the commands need from above.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/bench.h"
#include "cli/commands.h"
#include "support/printable.h"

namespace {

// Printed for a missing command (on standard error, usage code), for --help or -h (on standard
// output, code 0) and after an unknown command.
const char kUsage[] =
    "用法：tcscan-cli 命令 [参数] [--dir 程序文件夹]\n"
    "\n"
    "  import 文件夹          导入历史记录：文件夹及其子文件夹中仪器的信息文件和记录文件\n"
    "  alarms 文件            报警日志转换：把报警文件转换为 warning 日志中的记录\n"
    "  export-history         历史数据导出：全部历史记录写入“_历史明细记录.csv”文件\n"
    "  delete-history --yes   历史记录删除：清除所有的历史记录，清除后将不能恢复\n"
    "  tests                  列出保存的测试记录，最新的在前（以制表符分隔，列标题为英文）\n"
    "  export-test 编号       把编号为“编号”的测试明细写入“_测试明细记录.csv”文件\n"
    "  report 编号            把编号为“编号”的测试报告写入“_测试报告.xls”文件\n"
    "  report 编号 --pdf      同一份测试报告写入“_测试报告.pdf”文件\n"
    "  backup 文件            把数据库完整备份到一个新文件（测试进行中也可以）\n"
    "  channels export 文件   把通道设置（名称、上下限、温升限值、显示、环境）写入 CSV 文件\n"
    "  channels import 文件   用 CSV 文件中的通道设置替换当前的通道设置\n"
    "  setups list            列出本机的试验方案（以制表符分隔，列标题为英文）\n"
    "  setups export 方案 文件\n"
    "                         把名为“方案”的试验方案写入新文件（不覆盖已有文件）\n"
    "  setups import 文件     导入文件中的试验方案（本机已有同名方案时不导入）\n"
    "\n"
    "  --dir 程序文件夹   数据库 ZEB_DATA.db、Log/ 和 导出数据/ 所在的文件夹；\n"
    "                     默认为 tcscan-cli 所在的文件夹\n"
    "\n"
    "tests、export-test、report、export-history、delete-history、backup、channels export、\n"
    "setups list 和 setups export 只用已有的数据库：文件夹中没有数据库时说“这里没有测试数据库”，\n"
    "不会新建。\n"
    "\n"
    "Ctrl+C、SIGTERM 和 SIGHUP 如同“停止”按钮：导入撤销正在读取的文件，之前导入的文件保留；\n"
    "导出保留已写入的行；备份不留下文件。\n"
    "\n"
    "退出码：0 成功；1 失败或没有可做的（原因在标准错误输出中）；2 命令行有误，什么也没做；\n"
    "130 被 Ctrl+C、SIGTERM 或 SIGHUP 停止。\n";

// readlink does not terminate its result, so the text is built from the returned length n and one
// byte is kept spare. A failure or empty result falls back to "./"; otherwise everything up to the
// last '/' is kept, e.g. "/opt/bench/tcscan-cli" gives "/opt/bench/".
std::string ExecutableDir() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return "./";
  std::string dir(path, static_cast<size_t>(n));
  return dir.substr(0, dir.rfind('/') + 1);
}

}  // namespace

namespace tcs::cli {

int Main(int argc, char** argv, const ReportPicture& report_picture, const ReportPdf& report_pdf) {
  // With LC_NUMERIC set to "C" the decimal point is always '.', whatever locale the environment
  // sets, so numbers are written and read the same everywhere.
  std::setlocale(LC_NUMERIC, "C");
  // --help and -h are recognized only as the first argument; later they are ordinary flags.
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? kUsageExitCode : 0;
  }
  const std::string command = argv[1];
  Invocation invocation;
  invocation.dir = ExecutableDir();
  // Arguments after the command are sorted in one pass: --dir takes the next argument, any other
  // text starting with "--" is a flag, and the rest are positional in order, so options may stand
  // anywhere. A later --dir overrides an earlier one.
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dir") {
      if (i + 1 >= argc) {
        std::fputs("tcscan-cli: --dir 后面应是程序文件夹\n", stderr);
        return kUsageExitCode;
      }
      invocation.dir = argv[++i];
      // A trailing '/' is ensured so commands can append names such as "Log/" directly; "data"
      // becomes "data/", and an empty value becomes "/".
      if (invocation.dir.empty() || invocation.dir.back() != '/') invocation.dir += '/';
    } else if (arg.compare(0, 2, "--") == 0) {
      invocation.flags.push_back(arg);
    } else {
      invocation.positional.push_back(arg);
    }
  }

  // The one bench of the command: the folder's instrument state, clock and port choice.
  Bench bench(invocation.dir);
  // The bench lives on Main's stack, so the pointer stays valid only while the dispatched command
  // runs inside this call.
  invocation.bench = &bench;

  // Commands are matched by exact name; only report receives the handed-in picture and PDF makers.
  if (command == "import") return RunImport(invocation);
  if (command == "alarms") return RunAlarms(invocation);
  if (command == "export-history") return RunExportHistory(invocation);
  if (command == "delete-history") return RunDeleteHistory(invocation);
  if (command == "tests") return RunTests(invocation);
  if (command == "export-test") return RunExportTest(invocation);
  if (command == "report") return RunReport(invocation, report_picture, report_pdf);
  if (command == "channels") return RunChannels(invocation);
  if (command == "backup") return RunBackup(invocation);
  if (command == "setups") return RunSetups(invocation);
  // The unknown name is echoed as a 32-character excerpt, followed by the full usage.
  std::fprintf(stderr, "tcscan-cli: 没有“%s”这个命令\n\n%s",
               PrintableExcerpt(command, 32).c_str(), kUsage);
  return kUsageExitCode;
}

}  // namespace tcs::cli
