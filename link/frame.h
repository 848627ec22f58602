// Protocol frames held as upper-case hex text: checksum, building, the complete-frame rule and
// the reply test.
#pragma once

#include <cstddef>
#include <string>

namespace tcs {

// CRC-16/MODBUS of the bytes the text spells, as four hex digits, first-sent byte first
// ("FFFF" for the empty text). A last single character is ignored; "-1" when a pair is not hex.
std::string FrameCrc(const std::string& hex);

// "FE" + payload + FrameCrc(payload) + "0A".
std::string BuildFrame(const std::string& payload);

// Each pair of hex characters becomes one byte; a last single character is ignored.
// Throws std::invalid_argument when a pair is not hex.
std::string HexToBytes(const std::string& hex);

// Appends the low byte of the value as two upper-case hex digits.
void AppendHexByte(unsigned value, std::string* out);
// Every byte as two upper-case hex digits, in order.
std::string BytesToHex(const void* data, size_t size);
std::string BytesToHex(const std::string& bytes);

// A received text of at least 6 characters is complete when length - 10 == 2 * (chars 5-6).
bool IsCompleteFrame(const std::string& text);

// The reply unchanged when it passes the start-code/command-echo test and its checksum;
// otherwise the empty text and one "crc err : " + reply line in the log "except".
std::string CheckReply(const std::string& frame, const std::string& reply);

}  // namespace tcs
