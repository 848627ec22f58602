// Cuts the instrument's incoming byte stream into command frames, resynchronising on FE.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tcs::sim {

struct Request {
  uint8_t address = 0;
  uint8_t command = 0;
  std::string params;  // bytes after the command code, before the checksum
};

// Frames are FE, address, length L (command code through last parameter), the command code,
// parameters, CRC-16/MODBUS over address..last parameter (low byte first), 0A. Bytes before an
// FE, and an FE that does not begin a well-formed frame, are skipped; a partial frame waits for
// more bytes.
class RequestParser {
 public:
  // Adds received bytes; returns the frames now complete and valid, in order.
  std::vector<Request> Feed(const std::string& bytes);
  int Rejected() const { return rejected_; }  // frames dropped for a bad checksum or end code
  size_t Buffered() const { return buffer_.size(); }

 private:
  std::string buffer_;
  int rejected_ = 0;
};

}  // namespace tcs::sim
