#include "link/frame.h"

#include <array>
#include <cstdint>
#include <stdexcept>

#include "support/format.h"
#include "support/log.h"
#include "support/log_names.h"

namespace tcs {
namespace {

// CRC-16/MODBUS, reflected polynomial 0xA001, one table of 16-bit entries.
constexpr std::array<uint16_t, 256> MakeCrcTable() {
  std::array<uint16_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit) {
      crc =
          (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    table[i] = crc;
  }
  return table;
}

constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();
constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The byte spelled by text[pos], text[pos + 1]; -1 when the pair is not hex.
int HexPair(const std::string& text, size_t pos) {
  const int high = HexValue(text[pos]);
  const int low = HexValue(text[pos + 1]);
  if (high < 0 || low < 0) return -1;
  return high * 16 + low;
}

}  // namespace

void AppendHexByte(unsigned value, std::string* out) {
  out->push_back(kHexDigits[(value >> 4) & 0xF]);
  out->push_back(kHexDigits[value & 0xF]);
}

std::string FrameCrc(const std::string& hex) {
  uint16_t crc = 0xFFFF;
  for (size_t pos = 0; pos + 1 < hex.size(); pos += 2) {
    const int byte = HexPair(hex, pos);
    if (byte < 0) return "-1";
    crc = static_cast<uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ byte) & 0xFF]);
  }
  // Low-order byte is sent first.
  std::string text;
  AppendHexByte(crc & 0xFF, &text);
  AppendHexByte(crc >> 8, &text);
  return text;
}

std::string BuildFrame(const std::string& payload) {
  return "FE" + payload + FrameCrc(payload) + "0A";
}

std::string HexToBytes(const std::string& hex) {
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (size_t pos = 0; pos + 1 < hex.size(); pos += 2) {
    const int byte = HexPair(hex, pos);
    if (byte < 0) {
      throw std::invalid_argument("'" + hex.substr(pos, 2) + "' is not a hexadecimal byte");
    }
    bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

std::string BytesToHex(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::string text;
  text.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) AppendHexByte(bytes[i], &text);
  return text;
}

std::string BytesToHex(const std::string& bytes) { return BytesToHex(bytes.data(), bytes.size()); }

bool IsCompleteFrame(const std::string& text) {
  if (text.size() < 6) return false;
  const int n = HexPair(text, 4);
  if (n < 0) return false;
  return text.size() == 10 + 2 * static_cast<size_t>(n);
}

std::string CheckReply(const std::string& frame, const std::string& reply) {
  std::string checked = reply;
  // A reply goes on when it has the start code or echoes the command code.
  if (Chars(checked, 1, 2) != Chars(frame, 1, 2) && Chars(checked, 7, 2) != Chars(frame, 7, 2)) {
    checked.clear();
  }
  // The checksum covers the address through the last data byte; it runs on an emptied or
  // missing reply too, which then fails against FFFF and is logged like any other.
  const size_t size = checked.size();
  const std::string received = size >= 4 ? checked.substr(size - 4) : checked;
  const std::string covered = size >= 7 ? checked.substr(2, size - 6) : std::string();
  if (FrameCrc(covered) != received) {
    WriteLog("crc err : " + checked, kErrorLog);
    return std::string();
  }
  return checked;
}

}  // namespace tcs
