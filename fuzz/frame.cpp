// Fuzzing the reply check, the complete-frame rule and hex to bytes. Input: a frame, a newline,
// then the received text (without a newline, the whole input is the reply to request 22).
#include "link/frame.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz/fuzz_support.h"

using tcs::fuzz::Require;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tcs::fuzz::SilenceLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\n');
  const std::string frame =
      cut == std::string::npos ? tcs::BuildFrame("000122") : input.substr(0, cut);
  const std::string reply = cut == std::string::npos ? input : input.substr(cut + 1);

  if (tcs::IsCompleteFrame(reply)) Require(reply.size() >= 10 && reply.size() % 2 == 0, "complete");

  const std::string crc = tcs::FrameCrc(reply);
  Require(crc == "-1" || crc.size() == 4, "checksum text");

  // The check passes the reply unchanged, or nothing; what passes carries its own checksum.
  const std::string checked = tcs::CheckReply(frame, reply);
  Require(checked.empty() || checked == reply, "reply unchanged");
  if (!checked.empty()) {
    // Even the shortest that passes ends in a whole checksum: of characters 3 through
    // length - 4, or of nothing (FFFF) below 7 characters.
    Require(checked.size() >= 4, "reply without a checksum passed");
    const size_t n = checked.size();
    const std::string covered = n >= 7 ? checked.substr(2, n - 6) : std::string();
    Require(tcs::FrameCrc(covered) == checked.substr(n - 4), "checksum");
  }

  try {
    const std::string bytes = tcs::HexToBytes(reply);
    Require(bytes.size() == reply.size() / 2, "byte count");
    const std::string back = tcs::BytesToHex(bytes);
    for (size_t i = 0; i < back.size(); ++i) {
      Require(back[i] == std::toupper(static_cast<unsigned char>(reply[i])), "hex round trip");
    }
    // A reply built from these bytes with its checksum passes the check of a frame with the
    // start code.
    const std::string body = back;
    const std::string built = "FE" + body + tcs::FrameCrc(body);
    Require(tcs::CheckReply(tcs::BuildFrame("000122"), built) == built, "well-formed reply");
  } catch (const std::invalid_argument&) {
    Require(crc == "-1", "hex refused, checksum computed");
  }
  return 0;
}
