// The serial port primitive on Linux (POSIX terminals): exclusive open with flock and TIOCEXCL,
// termios line settings, FIONREAD, poll() and tcflush.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "link/line_settings.h"
#include "link/port_primitive.h"

namespace tcs::port {
namespace {

// A write that makes no progress for this long counts as failed (the port never drains).
constexpr int kWriteStallMs = 1000;

int Fd(PortHandle handle) { return static_cast<int>(handle); }

int ClampToInt(uint64_t ms) { return static_cast<int>(ms < INT_MAX ? ms : INT_MAX); }

bool Configure(int fd, int baud, int stop_bits, int data_bits, int parity) {
  termios tio{};
  return tcgetattr(fd, &tio) == 0 && SetLineSettings(&tio, baud, stop_bits, data_bits, parity) &&
         tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Waits until the port takes more bytes; false when it is gone or stays full too long.
bool WaitWritable(int fd) {
  pollfd pfd{fd, POLLOUT, 0};
  const int r = poll(&pfd, 1, kWriteStallMs);
  if (r < 0) return errno == EINTR;
  if (r == 0) {
    errno = ETIMEDOUT;
    return false;
  }
  return true;  // a hang-up or error shows in the next write
}

}  // namespace

PortHandle Open(const std::string& name, int baud, int stop_bits, int data_bits, int parity) {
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

void Close(PortHandle handle) {
  // A pseudo-terminal keeps its exclusive mode after our close while its other side stays open;
  // clear it so that the port can be opened again.
  ioctl(Fd(handle), TIOCNXCL);
  close(Fd(handle));
}

int BytesQueued(PortHandle handle) {
  int count = 0;
  if (ioctl(Fd(handle), FIONREAD, &count) != 0) return 0;
  return count < 0 ? 0 : count;
}

void PurgeInput(PortHandle handle) { tcflush(Fd(handle), TCIFLUSH); }

long Read(PortHandle handle, unsigned char* buffer, size_t size) {
  for (;;) {
    const ssize_t got = read(Fd(handle), buffer, size);
    if (got > 0) return static_cast<long>(got);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    return -1;  // counted bytes that cannot be read, or the end of the line: the port is lost
  }
}

int WriteAll(PortHandle handle, const std::string& bytes) {
  const int fd = Fd(handle);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) return EIO;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    if (!WaitWritable(fd)) return errno;
  }
  return 0;
}

Wait WaitForBytes(PortHandle handle, uint64_t timeout_ms) {
  pollfd pfd{Fd(handle), POLLIN, 0};
  const int r = poll(&pfd, 1, ClampToInt(timeout_ms));
  if (r < 0) return errno == EINTR ? Wait::kTimedOut : Wait::kLost;
  if (r == 0) return Wait::kTimedOut;
  if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) return Wait::kLost;
  return Wait::kReady;
}

int BadDataError() { return EINVAL; }

}  // namespace tcs::port
