// Starting the simulator executable as a process of its own, for tests and benchmarks.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tcs::sim {

struct SimProcess {
  pid_t pid = -1;
  FILE* out = nullptr;  // its standard output; its standard error goes to /dev/null
};

// Runs the executable at `path` with the arguments; pid -1 when it could not be started.
SimProcess SpawnSimulator(const std::string& path, const std::vector<std::string>& args);

// The first line of its output (the pseudo-terminal's path when it serves), without the
// line end; empty when it ends without one.
std::string FirstLine(const SimProcess& process);

}  // namespace tcs::sim
