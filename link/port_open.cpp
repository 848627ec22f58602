// Opening and closing a serial port on Linux: exclusive, raw, with the requested line settings.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "link/line_settings.h"
#include "link/serial_link.h"

namespace tcs {
namespace {

bool Configure(int fd, int baud, int stop_bits, int data_bits, int parity) {
  termios tio{};
  return tcgetattr(fd, &tio) == 0 && SetLineSettings(&tio, baud, stop_bits, data_bits, parity) &&
         tcsetattr(fd, TCSANOW, &tio) == 0;
}

}  // namespace

PortHandle OpenPort(const std::string& name, int baud, int stop_bits, int data_bits, int parity) {
  if (name.empty()) return kInvalidPort;
  // Non-blocking: neither the open nor a read waits; the receive loop waits with poll().
  const int fd = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return kInvalidPort;
  // The advisory lock keeps out every other opener that also locks, root included; the tty's
  // exclusive mode keeps out other unprivileged openers that do not lock.
  if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
    close(fd);
    return kInvalidPort;
  }
  if (!Configure(fd, baud, stop_bits, data_bits, parity)) {
    ioctl(fd, TIOCNXCL);
    close(fd);
    return kInvalidPort;
  }
  // Whatever the line held before this open (a reply that came after the last close) belongs
  // to nobody: start with empty queues, as a freshly opened serial port does.
  tcflush(fd, TCIOFLUSH);
  return fd;
}

void ClosePort(PortHandle& handle) {
  if (handle == kInvalidPort) return;
  // A pseudo-terminal keeps its exclusive mode after our close while its other side stays open;
  // clear it so that the port can be opened again.
  ioctl(handle, TIOCNXCL);
  close(handle);
  handle = kInvalidPort;
}

}  // namespace tcs
