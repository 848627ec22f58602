// tcscan-sim: the scanner simulator on a pseudo-terminal, and the generators of its files.
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sim/cli.h"
#include "sim/simulator.h"

int main(int argc, char** argv) {
  using tcs::sim::CliMode;
  tcs::sim::CliCommand command;
  std::string error;
  if (!tcs::sim::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), &command,
                                  &error)) {
    std::fprintf(stderr, "tcscan-sim: %s (see --help)\n", error.c_str());
    return 2;
  }
  if (command.mode == CliMode::kHelp) {
    std::fputs(tcs::sim::HelpText().c_str(), stdout);
    return 0;
  }
  if (command.mode != CliMode::kServe) {
    if (!tcs::sim::RunGenerator(command, &error)) {
      std::fprintf(stderr, "tcscan-sim: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }

  // The signals are taken by sigwait below; blocked before the serving thread starts, so that
  // thread never receives them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  tcs::sim::Simulator simulator(command.options);
  if (!simulator.Start()) return 1;
  std::printf("%s\n", simulator.PtyPath().c_str());
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  simulator.Stop();
  return 0;
}
