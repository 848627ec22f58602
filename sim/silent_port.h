// A pseudo-terminal that opens like a port and on which nobody ever answers.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace tcs::sim {

class SilentPort {
 public:
  SilentPort() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) path_ = ptsname(master_);
  }
  ~SilentPort() {
    if (master_ >= 0) close(master_);
  }
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;
  // The slave's path, empty when no pseudo-terminal could be had.
  const std::string& Path() const { return path_; }

 private:
  int master_ = -1;
  std::string path_;
};

}  // namespace tcs::sim
