// tcscan-cli import and alarms: the record import and the alarm conversion without the window.
#include <cstdio>
#include <string>

#include "acquisition/bench.h"
#include "cli/commands.h"
#include "import/alarm_file.h"
#include "import/record_import.h"
#include "support/app_dir.h"

namespace tcs::cli {

namespace {

// The one positional argument of a command, or an empty text after the usage error.
std::string OnlyArgument(const Invocation& invocation, const char* usage) {
  // Exactly one positional argument is accepted; none or two or more print the usage line and
  // return an empty text.
  if (invocation.positional.size() != 1) {
    std::fprintf(stderr, "用法：tcscan-cli %s [--dir 程序文件夹]\n", usage);
    return std::string();
  }
  return invocation.positional[0];
}

}  // namespace

int RunImport(const Invocation& invocation) {
  const std::string folder = OnlyArgument(invocation, "import 文件夹");
  // The empty text doubles as the usage-error signal, so an explicitly empty argument ("") is also
  // a usage error.
  if (folder.empty()) return kUsageExitCode;
  TerminalStatus status;
  // No DatabaseUse is given, so this uses the default that, as the alarms comment says, opens and
  // makes the database for a command that stores.
  Database* const db = StartCommand(invocation, "import", &status);
  if (db == nullptr) return kFailedExitCode;
  ImportOptions options;
  options.clock = invocation.bench->Time();
  const ImportOutcome outcome =
      ImportFolder(*db, folder, status, invocation.bench->Acquisition().config, options);
  // The status display is closed before the summary is printed so the two do not mix.
  status.StatusClose();
  // The end box (ImportDoneText) is on standard output already; the counts once more in a line.
  std::string summary = "共导入 " + std::to_string(outcome.files_imported) + " 个文件、" +
                        std::to_string(outcome.rows_imported) + " 条记录";
  // Each clause is added only when its count is non-zero, e.g. 3 files, 120 rows and 5 skipped
  // give "共导入 3 个文件、120 条记录，跳过 5 条已在历史记录中的记录。".
  if (outcome.records_skipped > 0) {
    summary += "，跳过 " + std::to_string(outcome.records_skipped) + " 条已在历史记录中的记录";
  }
  if (outcome.records_invalid > 0) {
    summary += "，跳过 " + std::to_string(outcome.records_invalid) + " 条时间无效的记录";
  }
  if (!outcome.refused.empty()) {
    summary += "，" + std::to_string(outcome.refused.size()) + " 个文件不是记录文件";
  }
  if (!outcome.alarm_files.empty()) {
    summary += "，" + std::to_string(outcome.alarm_files.size()) + " 个报警文件未导入";
  }
  std::printf("%s。\n", summary.c_str());
  // The summary is always printed first; each folder failure then goes to standard error with its
  // reason.
  for (const FolderFailure& failure : outcome.failures) {
    std::fprintf(stderr, "tcscan-cli import: 文件夹 %s 导入失败：%s\n", failure.folder.c_str(),
                 failure.reason.c_str());
  }
  // The exit code follows a fixed precedence: stopped, then folder failures, then an unfinished
  // import, then nothing imported; only the rest succeed.
  if (outcome.stopped) {
    std::fprintf(stderr, "tcscan-cli import: 导入已停止：正在导入的文件已回滚，之前导入完成的文件保留\n");
    return kStoppedExitCode;
  }
  if (!outcome.failures.empty()) return kFailedExitCode;
  if (!outcome.completed) {
    std::fprintf(stderr, "tcscan-cli import: 文件夹 %s 的导入没有完成\n", folder.c_str());
    return kFailedExitCode;
  }
  // Finishing without importing a file is still a failure; the message tells an empty folder apart
  // from one whose files were all refused.
  if (outcome.files_imported == 0) {
    if (outcome.refused.empty()) {
      std::fprintf(stderr, "tcscan-cli import: 没有导入任何记录：%s 中没有找到记录文件\n", folder.c_str());
    } else {
      std::fprintf(stderr, "tcscan-cli import: 没有导入任何记录：找到的 %zu 个文件都不是记录文件\n",
                   outcome.refused.size());
    }
    return kFailedExitCode;
  }
  return 0;
}

int RunAlarms(const Invocation& invocation) {
  const std::string file = OnlyArgument(invocation, "alarms 文件");
  if (file.empty()) return kUsageExitCode;
  // The alarm conversion writes the log, not the database: the database is opened (and made)
  // as for every command that stores something.
  TerminalStatus status;
  Database* const db = StartCommand(invocation, "alarms", &status);
  if (db == nullptr) return kFailedExitCode;
  AlarmConversion conversion;
  try {
    // The status's stop flag is passed so Ctrl+C and the other signals can end the conversion; an
    // ImportError means the file could not be converted.
    conversion = warningFilein(file, &status.StopFlag());
  } catch (const ImportError& e) {
    std::fprintf(stderr, "tcscan-cli alarms: %s\n", e.what());
    return kFailedExitCode;
  }
  // Only kDone falls through to the success message; a stop or refusal returns its own code first.
  switch (conversion.end) {
    case AlarmConversion::kStopped:
      std::fprintf(stderr, "tcscan-cli alarms: 转换已停止，报警日志中没有写入任何内容\n");
      return kStoppedExitCode;
    case AlarmConversion::kRefused:
      std::fprintf(stderr, "tcscan-cli alarms: %s\n", AlarmRefusedText(file, conversion).c_str());
      return kFailedExitCode;
    case AlarmConversion::kDone:
      break;
  }
  status.Message(AlarmDoneText(invocation.dir, conversion, invocation.bench->Time().Now()));
  return 0;
}

}  // namespace tcs::cli
