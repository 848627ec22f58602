// The serial port layer: list ports, open one, collect a reply within a budget, exchange a frame.
// Portable: the system calls behind it are the port primitive's (link/port_primitive.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace tcs {

// An open port, as the system knows it (a file descriptor on Linux; wide enough for a Windows
// handle), or kInvalidPort.
using PortHandle = std::intptr_t;
constexpr PortHandle kInvalidPort = -1;

// Where the kernel's serial devices are listed and where their device files are.
struct PortRoots {
  std::string sys_class_tty = "/sys/class/tty";
  std::string dev = "/dev";
};

// How a receive waits: fast receive returns as soon as the text forms a complete frame (on when
// the program's first argument is exactly "vexotest"); tick_offset is added to every tick the
// receive reads (a receive across the wrap of the 32-bit tick runs with a large offset).
struct LinkOptions {
  bool fast_receive = false;
  uint32_t tick_offset = 0;
};

// The serial devices the kernel knows under the roots, as device paths ("/dev/ttyS0",
// "/dev/ttyUSB0"), in natural order (ttyS2 before ttyS10).
std::vector<std::string> ListPorts(const PortRoots& roots = {});

// Opens the port named by its device path, exclusively, raw, with the given line settings
// (parity codes: 0 none, 1 odd, 2 even, 3 mark, 4 space; stop bits 2 means two, else one).
// kInvalidPort when it cannot be opened or configured; nothing is logged.
PortHandle OpenPort(const std::string& name, int baud, int stop_bits, int data_bits, int parity);
// Closes the port if open and sets the handle to kInvalidPort.
void ClosePort(PortHandle& handle);

// Bytes waiting in the input queue (0..1024); more than 1024 are all discarded and 0 returned.
int BytesWaiting(PortHandle handle);

// Everything received within the budget as hex text. Lasts the whole budget unless the options'
// fast receive is on, in which case it returns as soon as the text forms a complete frame. When
// `stop` is given and becomes true, it returns what it has within about 50 ms, so that a long
// budget never holds up the end of a test.
std::string ReceiveFrame(PortHandle handle, uint32_t budget_ms, const LinkOptions& options,
                         const std::atomic<bool>* stop = nullptr);

// The receive's clock: how long a receive that began at tick `start` may wait at tick `now`
// before it looks again. 0 once more than the budget has passed (it returns then); otherwise the
// rest of the budget plus one tick, at most 50 ms when a stop flag must be seen.
uint64_t ReceiveWaitMs(uint32_t start, uint32_t now, uint32_t budget_ms, bool stoppable);

// Sends the frame, receives within the budget, returns CheckReply(frame, reply).
std::string ExchangeFrame(PortHandle handle, const std::string& frame, uint32_t budget_ms,
                          const LinkOptions& options, const std::atomic<bool>* stop = nullptr);

// Milliseconds tick plus the offset, unsigned 32-bit; differences are taken modulo 2^32.
uint32_t TickCount(uint32_t offset = 0);
inline uint32_t TicksSince(uint32_t start, uint32_t now) { return now - start; }

}  // namespace tcs
