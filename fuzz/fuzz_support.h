// What every fuzz harness shares: a log that goes nowhere, and stopping on a broken rule.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/app_dir.h"

namespace tcs::fuzz {

// Points the program's folder below a plain file: every log line then fails to be written at
// once (WriteLog never reports that), so millions of rejected inputs cost no disk.
inline void SilenceLog() {
  char path[] = "/tmp/tcscan_fuzz_XXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  SetAppDir(std::string(path) + "/");
}

// A rule the parser must keep; a broken one is a finding like a crash.
inline void Require(bool rule, const char* what) {
  if (rule) return;
  std::fprintf(stderr, "rule broken: %s\n", what);
  abort();
}

}  // namespace tcs::fuzz
