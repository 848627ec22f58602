// tcscan-cli export-history and delete-history: the history export and deletion without the
// window.
#include <cstdio>

#include "cli/commands.h"

namespace tcs::cli {

// Filled in by the history work.
int RunExportHistory(const Invocation&) {
  std::fprintf(stderr, "tcscan-cli: export-history is not available in this build\n");
  return 2;
}

int RunDeleteHistory(const Invocation&) {
  std::fprintf(stderr, "tcscan-cli: delete-history is not available in this build\n");
  return 2;
}

}  // namespace tcs::cli
