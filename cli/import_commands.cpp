// tcscan-cli import and alarms: the record import and the alarm conversion without the window.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "import/alarm_file.h"
#include "import/record_import.h"
#include "support/app_dir.h"

namespace tcs::cli {

namespace {

// The one positional argument of a command, or an empty text after the usage error.
std::string OnlyArgument(const Invocation& invocation, const char* usage) {
  if (invocation.positional.size() != 1) {
    std::fprintf(stderr, "用法：tcscan-cli %s [--dir 程序文件夹]\n", usage);
    return std::string();
  }
  return invocation.positional[0];
}

}  // namespace

int RunImport(const Invocation& invocation) {
  const std::string folder = OnlyArgument(invocation, "import 文件夹");
  if (folder.empty()) return 2;
  if (!StartCommand(invocation, "import", true)) return 1;
  TerminalStatus status;
  const ImportOutcome outcome = ImportFolder(folder, status);
  status.StatusClose();
  std::printf("%d file(s), %lld row(s) imported, %lld record(s) skipped as already in the history\n",
              outcome.files_imported, outcome.rows_imported, outcome.records_skipped);
  for (const FolderFailure& failure : outcome.failures) {
    std::fprintf(stderr, "tcscan-cli: import failed in folder %s: %s\n", failure.folder.c_str(),
                 failure.reason.c_str());
  }
  if (outcome.stopped) {
    std::fprintf(stderr, "tcscan-cli import: 已停止；正在导入的文件已撤销，之前导入的文件保留\n");
    return 130;
  }
  if (!outcome.failures.empty()) return 1;
  if (!outcome.completed) {
    std::fprintf(stderr, "tcscan-cli import: %s 的导入没有完成\n", folder.c_str());
    return 1;
  }
  return 0;
}

int RunAlarms(const Invocation& invocation) {
  const std::string file = OnlyArgument(invocation, "alarms 文件");
  if (file.empty()) return 2;
  if (!StartCommand(invocation, "alarms", true)) return 1;
  TerminalStatus status;
  try {
    if (!warningFilein(file, &ProgressStop)) {
      std::fprintf(stderr, "tcscan-cli alarms: 已停止；已写入的报警记录保留\n");
      return 130;
    }
  } catch (const ImportError& e) {
    std::fprintf(stderr, "tcscan-cli: %s\n", e.what());
    return 1;
  }
  status.Message(AlarmDoneText(AppDir()));
  return 0;
}

}  // namespace tcs::cli
