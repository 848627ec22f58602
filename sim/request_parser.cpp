// Request framing for the simulator.
#include "sim/request_parser.h"

#include "link/frame.h"

namespace tcs::sim {
namespace {

// Commands carry at most one parameter; a longer length byte is taken as noise.
constexpr uint8_t kMaxLength = 8;

}  // namespace

std::vector<Request> RequestParser::Feed(const std::string& bytes) {
  buffer_ += bytes;
  std::vector<Request> out;
  size_t pos = 0;
  while (true) {
    pos = buffer_.find('\xFE', pos);
    if (pos == std::string::npos) {
      buffer_.clear();
      return out;
    }
    if (buffer_.size() - pos < 3) break;
    const uint8_t length = static_cast<uint8_t>(buffer_[pos + 2]);
    if (length == 0 || length > kMaxLength) {
      ++pos;
      continue;
    }
    const size_t total = 1 + 2 + length + 2 + 1;
    if (buffer_.size() - pos < total) break;
    const std::string covered = buffer_.substr(pos + 1, 2 + length);
    const std::string crc = buffer_.substr(pos + 3 + length, 2);
    const bool good =
        buffer_[pos + total - 1] == '\x0A' && HexToBytes(FrameCrc(BytesToHex(covered))) == crc;
    if (!good) {
      ++rejected_;
      ++pos;  // the FE may have been a stray byte; look for the next one
      continue;
    }
    Request request;
    request.address = static_cast<uint8_t>(covered[0]);
    request.command = static_cast<uint8_t>(covered[2]);
    request.params = covered.substr(3);
    out.push_back(request);
    pos += total;
  }
  buffer_.erase(0, pos);
  return out;
}

}  // namespace tcs::sim
