// tcscan-cli export-history and delete-history: the history export and deletion without the
// window.
#include <cstdio>
#include <string>

#include "acquisition/bench.h"
#include "cli/commands.h"
#include "history/history_delete.h"
#include "history/history_export.h"
#include "support/app_dir.h"
#include "support/printable.h"

namespace tcs::cli {

namespace {

// Accepts only flags named in allowed_flags and no positional argument at all; the empty default
// refuses every flag. Flags are checked first, so when both are wrong only the flag is reported.
// Each report shows at most a 32-character excerpt of the offending text. A repeated allowed flag
// passes.
bool NoArguments(const Invocation& invocation, const char* command,
                 const std::vector<std::string>& allowed_flags = {}) {
  for (const std::string& flag : invocation.flags) {
    bool known = false;
    for (const std::string& allowed : allowed_flags) known = known || flag == allowed;
    if (!known) {
      Fail(command, "不认识的选项 " + PrintableExcerpt(flag, 32));
      return false;
    }
  }
  if (!invocation.positional.empty()) {
    Fail(command, "多余的参数 " + PrintableExcerpt(invocation.positional.front(), 32));
    return false;
  }
  return true;
}

}  // namespace

int RunExportHistory(const Invocation& invocation) {
  // A usage error returns before any database is opened, so nothing in the folder is touched.
  if (!NoArguments(invocation, "export-history")) return kUsageExitCode;
  TerminalStatus status;
  Database* const db =
      StartCommand(invocation, "export-history", &status, DatabaseUse::kExisting);
  // With DatabaseUse::kExisting no database is made, so a folder without one ends here with the
  // failed code.
  if (db == nullptr) return kFailedExitCode;
  const ExportResult result =
      ExportHistory(*db, invocation.dir, invocation.bench->Time(), status);
  // The status bar's line is closed before any result or error is printed.
  status.EndBarLine();
  switch (result.end) {
    case ExportResult::kDone:
      // On success standard output holds only the written file's path, so a script can read it.
      std::printf("%s\n", result.file.c_str());
      return 0;
    case ExportResult::kNothing:
      Fail("export-history", "没有历史记录，没有写入文件");
      return kFailedExitCode;
    case ExportResult::kNoFolder:
      Fail("export-history", result.error);
      return kFailedExitCode;
    // A stop keeps the partly written file; the message names it and its row count, and the exit
    // code differs from a failure.
    case ExportResult::kStopped:
      Fail("export-history",
           "已停止；" + result.file + " 保留停止前写入的 " + std::to_string(result.rows) + " 行");
      return kStoppedExitCode;
    case ExportResult::kFailed:
      // kFailed has no message of its own and falls through to the shared error report below the
      // switch.
      break;
  }
  Fail("export-history", result.error);
  return kFailedExitCode;
}

int RunDeleteHistory(const Invocation& invocation) {
  if (!NoArguments(invocation, "delete-history", {"--yes"})) return kUsageExitCode;
  // Without --yes the command refuses with the usage code before opening the database, so deleting
  // everything always needs an explicit flag.
  if (!invocation.HasFlag("--yes")) {
    Fail("delete-history", "这会清除所有的历史记录，清除后将不能恢复；确定要清除请加 --yes");
    return kUsageExitCode;
  }
  // Nothing to delete where there is no database: none is made for it.
  Database* const db =
      StartCommand(invocation, "delete-history", nullptr, DatabaseUse::kExisting);
  if (db == nullptr) return kFailedExitCode;
  if (!DeleteHistory(*db)) {
    // invocation.dir ends in '/', so the log folder path can be appended directly.
    Fail("delete-history", "清除失败（详见 " + invocation.dir + "Log/ 中的 Except 日志）");
    return kFailedExitCode;
  }
  std::printf("%s\n", kHistoryDeleted);
  return 0;
}

}  // namespace tcs::cli
