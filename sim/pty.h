// Pseudo-terminal pairs for the simulator, and the symbolic link that follows them.
#pragma once

#include <string>

namespace tcs::sim {

struct Pty {
  int master = -1;
  int slave = -1;  // kept open so the master never sees a hang-up while no client is attached
  std::string path;
};

// Opens a pair with the slave in raw mode at 115200 baud and the master non-blocking. On
// failure returns false with the reason in *error and leaves *pty closed.
bool OpenPty(Pty* pty, std::string* error);
// Closes both ends (a client on the slave sees a hang-up); safe on a closed pair.
void ClosePty(Pty* pty);

// Makes link_path a symbolic link to target, replacing any old link in one step (a new link
// under a temporary name, then renamed over the old one).
bool PointLink(const std::string& link_path, const std::string& target);
// Removes link_path when it is a symbolic link.
void RemoveLink(const std::string& link_path);

}  // namespace tcs::sim
