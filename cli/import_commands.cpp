// tcscan-cli import and alarms: the record import and the alarm conversion without the window.
#include <cstdio>

#include "cli/commands.h"

namespace tcs::cli {

// Filled in by the record import work.
int RunImport(const Invocation&) {
  std::fprintf(stderr, "tcscan-cli: import is not available in this build\n");
  return 2;
}

int RunAlarms(const Invocation&) {
  std::fprintf(stderr, "tcscan-cli: alarms is not available in this build\n");
  return 2;
}

}  // namespace tcs::cli
