// The termios form of a port's line settings.
#include "link/line_settings.h"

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

// Index: data bits - 5.
constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};

// Index: parity code. Mark and space use the "stick" parity bit CMSPAR: with PARODD the
// parity bit is always 1, without it always 0.
constexpr tcflag_t kParities[] = {0, PARENB | PARODD, PARENB, PARENB | CMSPAR | PARODD,
                                  PARENB | CMSPAR};

bool SpeedForBaud(int baud, speed_t* speed) {
  for (const BaudSpeed& entry : kBaudSpeeds) {
    if (entry.baud == baud) {
      *speed = entry.speed;
      return true;
    }
  }
  return false;
}

}  // namespace

bool SetLineSettings(termios* tio, int baud, int stop_bits, int data_bits, int parity) {
  speed_t speed;
  if (!SpeedForBaud(baud, &speed) || data_bits < 5 || data_bits > 8 || parity < 0 || parity > 4) {
    return false;
  }
  cfmakeraw(tio);
  tio->c_iflag &= ~(IXON | IXOFF | IXANY);
  tio->c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  tio->c_cflag |= CLOCAL | CREAD | kSizes[data_bits - 5] | kParities[parity];
  if (stop_bits == 2) tio->c_cflag |= CSTOPB;
  tio->c_cc[VMIN] = 0;
  tio->c_cc[VTIME] = 0;
  return cfsetispeed(tio, speed) == 0 && cfsetospeed(tio, speed) == 0;
}

}  // namespace tcs
