// Pseudo-terminal handling.
#include "sim/pty.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tcs::sim {

// Any pair already open is closed first, so reopening does not leak descriptors.
bool OpenPty(Pty* pty, std::string* error) {
  ClosePty(pty);
  // The message is built from errno before ClosePty runs, because the close calls may change
  // errno.
  const auto fail = [&](const char* what) {
    *error = std::string(what) + ": " + std::strerror(errno);
    ClosePty(pty);
    return false;
  };
  pty->master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty->master < 0) return fail("posix_openpt");
  if (grantpt(pty->master) != 0) return fail("grantpt");
  if (unlockpt(pty->master) != 0) return fail("unlockpt");
  char name[128] = {};
  if (ptsname_r(pty->master, name, sizeof name) != 0) return fail("ptsname");
  pty->path = name;
  // O_NOCTTY keeps the slave from becoming this process's controlling terminal.
  pty->slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty->slave < 0) return fail("open slave");
  termios tio{};
  if (tcgetattr(pty->slave, &tio) != 0) return fail("tcgetattr");
  cfmakeraw(&tio);
  cfsetispeed(&tio, B115200);
  cfsetospeed(&tio, B115200);
  tio.c_cflag |= CLOCAL | CREAD;
  if (tcsetattr(pty->slave, TCSANOW, &tio) != 0) return fail("tcsetattr");
  // Non-blocking lets a write to a full terminal queue return EAGAIN instead of stalling the
  // serving thread.
  const int flags = fcntl(pty->master, F_GETFL);
  if (flags < 0 || fcntl(pty->master, F_SETFL, flags | O_NONBLOCK) != 0) return fail("fcntl");
  return true;
}

void ClosePty(Pty* pty) {
  if (pty->slave >= 0) close(pty->slave);
  if (pty->master >= 0) close(pty->master);
  pty->slave = -1;
  pty->master = -1;
  pty->path.clear();
}

bool PointLink(const std::string& link_path, const std::string& target) {
  // The process id keeps the temporary name distinct between processes. Unlinking first clears one
  // left over from an earlier run, since symlink fails if the name exists.
  const std::string temp = link_path + ".tmp" + std::to_string(getpid());
  unlink(temp.c_str());
  if (symlink(target.c_str(), temp.c_str()) != 0) return false;
  if (rename(temp.c_str(), link_path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

void RemoveLink(const std::string& link_path) {
  struct stat st {};
  // lstat examines the link itself, so a dangling link is still removed and a regular file at this
  // path is left alone.
  if (lstat(link_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(link_path.c_str());
}

}  // namespace tcs::sim
