// Opening and closing a serial port on Linux: exclusive, raw, with the requested line settings.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "link/serial_link.h"

namespace tcs {
namespace {

struct BaudSpeed {
  int baud;
  speed_t speed;
};

constexpr BaudSpeed kBaudSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

bool SpeedForBaud(int baud, speed_t* speed) {
  for (const BaudSpeed& entry : kBaudSpeeds) {
    if (entry.baud == baud) {
      *speed = entry.speed;
      return true;
    }
  }
  return false;
}

bool SizeForDataBits(int data_bits, tcflag_t* size) {
  switch (data_bits) {
    case 5:
      *size = CS5;
      return true;
    case 6:
      *size = CS6;
      return true;
    case 7:
      *size = CS7;
      return true;
    case 8:
      *size = CS8;
      return true;
    default:
      return false;
  }
}

// Parity codes: 0 none, 1 odd, 2 even, 3 mark, 4 space. Mark and space use the "stick" parity
// bit CMSPAR: with PARODD the parity bit is always 1, without it always 0.
bool FlagsForParity(int parity, tcflag_t* flags) {
  switch (parity) {
    case 0:
      *flags = 0;
      return true;
    case 1:
      *flags = PARENB | PARODD;
      return true;
    case 2:
      *flags = PARENB;
      return true;
    case 3:
      *flags = PARENB | CMSPAR | PARODD;
      return true;
    case 4:
      *flags = PARENB | CMSPAR;
      return true;
    default:
      return false;
  }
}

// Raw 8-bit transfer, no flow control, reads that never wait (the receive loop waits with
// poll()), then the requested speed, character size, parity and stop bits.
bool Configure(int fd, int baud, int stop_bits, int data_bits, int parity) {
  speed_t speed;
  tcflag_t size;
  tcflag_t parity_flags;
  if (!SpeedForBaud(baud, &speed) || !SizeForDataBits(data_bits, &size) ||
      !FlagsForParity(parity, &parity_flags)) {
    return false;
  }
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return false;
  cfmakeraw(&tio);
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  tio.c_cflag |= CLOCAL | CREAD | size | parity_flags;
  if (stop_bits == 2) tio.c_cflag |= CSTOPB;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0) return false;
  return tcsetattr(fd, TCSANOW, &tio) == 0;
}

}  // namespace

PortHandle OpenPort(const std::string& name, int baud, int stop_bits, int data_bits, int parity) {
  if (name.empty()) return kInvalidPort;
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
