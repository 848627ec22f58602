// Talking over an open serial port, the same on every platform: bytes waiting with the input
// limit, the receive within a budget, one exchange. The system calls are in the port primitive.
#include "link/serial_link.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "link/frame.h"
#include "link/port_primitive.h"
#include "support/log.h"
#include "support/log_names.h"

namespace tcs {
namespace {

constexpr int kInputLimit = 1024;

// How often a receive that can be stopped looks at its stop flag.
constexpr uint64_t kStopCheckMs = 50;

void SleepMs(uint64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

PortHandle OpenPort(const std::string& name, int baud, int stop_bits, int data_bits, int parity) {
  if (name.empty()) return kInvalidPort;
  return port::Open(name, baud, stop_bits, data_bits, parity);
}

void ClosePort(PortHandle& handle) {
  if (handle == kInvalidPort) return;
  port::Close(handle);
  handle = kInvalidPort;
}

uint64_t ReceiveWaitMs(uint32_t start, uint32_t now, uint32_t budget_ms, bool stoppable) {
  const uint32_t elapsed = TicksSince(start, now);
  if (elapsed > budget_ms) return 0;
  // Enough to carry the tick past the budget; in slices when a stop request must be seen.
  const uint64_t rest = static_cast<uint64_t>(budget_ms) - elapsed + 1;
  return stoppable ? std::min(rest, kStopCheckMs) : rest;
}

int BytesWaiting(PortHandle handle) {
  const int count = port::BytesQueued(handle);
  if (count > kInputLimit) {
    port::PurgeInput(handle);
    return 0;
  }
  return count;
}

std::string ReceiveFrame(PortHandle handle, uint32_t budget_ms, const LinkOptions& options,
                         const std::atomic<bool>* stop) {
  std::string text;
  unsigned char buffer[kInputLimit + 1] = {};
  const uint32_t start = TickCount(options.tick_offset);
  for (;;) {
    const uint64_t remaining =
        ReceiveWaitMs(start, TickCount(options.tick_offset), budget_ms, stop != nullptr);
    if (remaining == 0) return text;
    if (stop != nullptr && stop->load()) return text;

    const int waiting = BytesWaiting(handle);
    if (waiting == 0) {
      switch (port::WaitForBytes(handle, remaining)) {
        case port::Wait::kTimedOut:
          break;
        case port::Wait::kReady:
          // Readable yet nothing counted (bytes purged meanwhile, or a driver that reports
          // readiness early): pause a little rather than spin.
          if (BytesWaiting(handle) == 0) SleepMs(1);
          break;
        case port::Wait::kLost:
          // The other side is gone: whatever it left is still taken, then the rest of the
          // budget passes as with a silent instrument.
          if (BytesWaiting(handle) == 0) SleepMs(remaining);
          break;
      }
      continue;
    }

    const long got = port::Read(handle, buffer, static_cast<size_t>(waiting));
    if (got > 0) {
      text += BytesToHex(buffer, static_cast<size_t>(got));
      if (options.fast_receive && IsCompleteFrame(text)) return text;
    } else if (got == 0) {
      SleepMs(1);
    } else {
      SleepMs(remaining);  // counted bytes that cannot be read: the port is lost
    }
  }
}

std::string ExchangeFrame(PortHandle handle, const std::string& frame, uint32_t budget_ms,
                          const LinkOptions& options, const std::atomic<bool>* stop) {
  int error = 0;
  try {
    error = port::WriteAll(handle, HexToBytes(frame));
  } catch (const std::invalid_argument&) {
    error = port::BadDataError();  // a frame that is not hex text cannot be sent
  }
  if (error != 0) {
    WriteLog("send bad 0A...errorcode:" + std::to_string(error), kErrorLog);
    return std::string();
  }
  return CheckReply(frame, ReceiveFrame(handle, budget_ms, options, stop));
}

uint32_t TickCount(uint32_t offset) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  return static_cast<uint32_t>(static_cast<uint64_t>(ms)) + offset;
}

}  // namespace tcs
