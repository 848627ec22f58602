/*
 * SpawnSimulator forks a child whose standard output feeds a pipe and then runs the executable. It
 * returns the child's pid and a stream for reading that pipe. FirstLine reads the stream up to its
 * first newline, blocking until the child prints one or exits.
 */
#include "sim/sim_process.h"

#include <fcntl.h>
#include <unistd.h>

namespace tcs::sim {

SimProcess SpawnSimulator(const std::string& path, const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    // If execv fails, the child leaves at once with 127.
    _exit(127);
  }
  // The parent closes its write end so that reads see end of file once the child exits.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return {};
  }
  return {pid, fdopen(fds[0], "r")};
}

std::string FirstLine(const SimProcess& process) {
  std::string line;
  if (process.out == nullptr) return line;
  for (int c; (c = std::fgetc(process.out)) != EOF && c != '\n';) line += static_cast<char>(c);
  return line;
}

}  // namespace tcs::sim
