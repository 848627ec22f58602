// Talking over an open serial port: bytes waiting, the receive within a budget, one exchange.
#include "link/serial_link.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <stdexcept>

#include "link/frame.h"
#include "support/log.h"

namespace tcs {
namespace {

constexpr int kInputLimit = 1024;
// A write that makes no progress for this long counts as failed (the port never drains).
constexpr int kWriteStallMs = 1000;

std::atomic<bool> g_fast_receive{false};
std::atomic<uint32_t> g_tick_offset{0};

// How often a receive that can be stopped looks at its stop flag.
constexpr uint64_t kStopCheckMs = 50;

void SleepMs(uint64_t ms) {
  timespec ts;
  ts.tv_sec = static_cast<time_t>(ms / 1000);
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

int ClampToInt(uint64_t ms) { return static_cast<int>(std::min<uint64_t>(ms, INT_MAX)); }

// What waiting for input gave.
enum class Wait { kReady, kTimedOut, kLost };

Wait WaitReadable(PortHandle handle, uint64_t timeout_ms) {
  pollfd pfd{handle, POLLIN, 0};
  const int r = poll(&pfd, 1, ClampToInt(timeout_ms));
  if (r < 0) return errno == EINTR ? Wait::kTimedOut : Wait::kLost;
  if (r == 0) return Wait::kTimedOut;
  if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) return Wait::kLost;
  return Wait::kReady;
}

// Waits until the port takes more bytes; false when it is gone or stays full too long.
bool WaitWritable(PortHandle handle) {
  pollfd pfd{handle, POLLOUT, 0};
  const int r = poll(&pfd, 1, kWriteStallMs);
  if (r < 0) return errno == EINTR;
  if (r == 0) {
    errno = ETIMEDOUT;
    return false;
  }
  return true;  // a hang-up or error shows in the next write
}

// Writes all bytes; 0 on success, else the errno of the failure.
int WriteAll(PortHandle handle, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(handle, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) return EIO;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    if (!WaitWritable(handle)) return errno;
  }
  return 0;
}

}  // namespace

uint64_t ReceiveWaitMs(uint32_t start, uint32_t now, uint32_t budget_ms, bool stoppable) {
  const uint32_t elapsed = TicksSince(start, now);
  if (elapsed > budget_ms) return 0;
  // Enough to carry the tick past the budget; in slices when a stop request must be seen.
  const uint64_t rest = static_cast<uint64_t>(budget_ms) - elapsed + 1;
  return stoppable ? std::min(rest, kStopCheckMs) : rest;
}

int BytesWaiting(PortHandle handle) {
  int count = 0;
  if (ioctl(handle, FIONREAD, &count) != 0) return 0;
  if (count > kInputLimit) {
    tcflush(handle, TCIFLUSH);
    return 0;
  }
  return std::max(count, 0);
}

std::string ReceiveFrame(PortHandle handle, uint32_t budget_ms, const std::atomic<bool>* stop) {
  std::string text;
  unsigned char buffer[kInputLimit + 1] = {};
  const uint32_t start = TickCount();
  for (;;) {
    const uint64_t remaining = ReceiveWaitMs(start, TickCount(), budget_ms, stop != nullptr);
    if (remaining == 0) return text;
    if (stop != nullptr && stop->load()) return text;

    const int waiting = BytesWaiting(handle);
    if (waiting == 0) {
      switch (WaitReadable(handle, remaining)) {
        case Wait::kTimedOut:
          break;
        case Wait::kReady:
          // Readable yet nothing counted (bytes purged meanwhile, or a driver that reports
          // readiness early): pause a little rather than spin.
          if (BytesWaiting(handle) == 0) SleepMs(1);
          break;
        case Wait::kLost:
          // The other side is gone: whatever it left is still taken, then the rest of the
          // budget passes as with a silent instrument.
          if (BytesWaiting(handle) == 0) SleepMs(remaining);
          break;
      }
      continue;
    }

    const ssize_t got = read(handle, buffer, static_cast<size_t>(waiting));
    if (got > 0) {
      text += BytesToHex(buffer, static_cast<size_t>(got));
      if (FastReceive() && IsCompleteFrame(text)) return text;
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      SleepMs(1);
    } else {
      SleepMs(remaining);  // counted bytes that cannot be read: the port is lost
    }
  }
}

std::string ExchangeFrame(PortHandle handle, const std::string& frame, uint32_t budget_ms,
                          const std::atomic<bool>* stop) {
  int error = 0;
  try {
    error = WriteAll(handle, HexToBytes(frame));
  } catch (const std::invalid_argument&) {
    error = EINVAL;  // a frame that is not hex text cannot be sent
  }
  if (error != 0) {
    WriteLog("send bad 0A...errorcode:" + std::to_string(error), "except");
    return std::string();
  }
  return CheckReply(frame, ReceiveFrame(handle, budget_ms, stop));
}

void SetFastReceive(bool on) { g_fast_receive.store(on); }
bool FastReceive() { return g_fast_receive.load(); }

uint32_t TickCount() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t ms =
      static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms) + g_tick_offset.load();
}

void SetTickOffsetForTest(uint32_t offset) { g_tick_offset.store(offset); }

}  // namespace tcs
