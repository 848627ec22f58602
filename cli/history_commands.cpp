// tcscan-cli export-history and delete-history: the history export and deletion without the
// window.
#include <cstdio>

#include "cli/commands.h"
#include "history/history_delete.h"
#include "history/history_export.h"
#include "support/app_dir.h"

namespace tcs::cli {

namespace {

bool NoArguments(const Invocation& invocation, const char* command,
                 const std::vector<std::string>& allowed_flags = {}) {
  for (const std::string& flag : invocation.flags) {
    bool known = false;
    for (const std::string& allowed : allowed_flags) known = known || flag == allowed;
    if (!known) {
      std::fprintf(stderr, "tcscan-cli %s: unknown option %s\n", command, flag.c_str());
      return false;
    }
  }
  if (!invocation.positional.empty()) {
    std::fprintf(stderr, "tcscan-cli %s: unexpected argument %s\n", command,
                 invocation.positional.front().c_str());
    return false;
  }
  return true;
}

}  // namespace

int RunExportHistory(const Invocation& invocation) {
  if (!NoArguments(invocation, "export-history")) return 2;
  if (!StartCommand(invocation, "export-history", true)) return 1;
  ExportResult result;
  {
    TerminalStatus status;
    result = ExportHistory(AppDir(), status);
  }
  switch (result.end) {
    case ExportResult::kDone:
      std::printf("%s\n", result.file.c_str());
      return 0;
    case ExportResult::kNothing:
      std::fprintf(stderr, "tcscan-cli export-history: no history rows, no file written\n");
      return 1;
    case ExportResult::kNoFolder:
      std::fprintf(stderr, "tcscan-cli export-history: %s\n", result.error.c_str());
      return 1;
    case ExportResult::kStopped:
      std::fprintf(stderr,
                   "tcscan-cli export-history: stopped; %s keeps the %lld rows written before\n",
                   result.file.c_str(), result.rows);
      return kStoppedExitCode;
    case ExportResult::kFailed:
      break;
  }
  std::fprintf(stderr, "tcscan-cli export-history: %s\n", result.error.c_str());
  return 1;
}

int RunDeleteHistory(const Invocation& invocation) {
  if (!NoArguments(invocation, "delete-history", {"--yes"})) return 2;
  if (!invocation.HasFlag("--yes")) {
    std::fprintf(stderr,
                 "tcscan-cli delete-history: this deletes every history row for good; "
                 "add --yes to confirm\n");
    return 2;
  }
  if (!StartCommand(invocation, "delete-history", false)) return 1;
  if (!DeleteHistory()) {
    std::fprintf(stderr,
                 "tcscan-cli delete-history: the deletion failed (see the Except log in %sLog/)\n",
                 AppDir().c_str());
    return 1;
  }
  std::printf("%s\n", kHistoryDeleted);
  return 0;
}

}  // namespace tcs::cli
