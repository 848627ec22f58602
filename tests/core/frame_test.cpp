#include "link/frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/core/log_fixture.h"

namespace tcs {
namespace {

// Bit-by-bit CRC-16/MODBUS, written independently of the table method under test; returns
// the checksum text low-order byte first.
std::string ReferenceCrc(const std::vector<uint8_t>& bytes) {
  uint16_t crc = 0xFFFF;
  for (uint8_t b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  char text[5];
  std::snprintf(text, sizeof(text), "%02X%02X", crc & 0xFF, crc >> 8);
  return text;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  return BytesToHex(bytes.data(), bytes.size());
}

TEST(FrameCrcTest, KnownChecksums) {
  const struct {
    const char* hex;
    const char* crc;
  } cases[] = {
      {"", "FFFF"},
      {"000122", "F049"},
      {"00026101", "49B4"},
      {"000123", "3189"},
      {"313233343536373839", "374B"},  // ASCII "123456789": CRC value 0x4B37
      {"00022208", "B882"},
      {"0001220", "F049"},  // the odd last character is ignored
      {"00026101F", "49B4"},
      {"0001a2", "F1E9"},  // lower-case digits are hex too: 0001A2
  };
  for (const auto& c : cases) EXPECT_EQ(FrameCrc(c.hex), c.crc) << c.hex;
}

TEST(FrameCrcTest, MatchesBitwiseCrcOnRandomPayloads) {
  std::mt19937 random(20240305);
  for (int length = 0; length <= 300; length += 7) {
    std::vector<uint8_t> bytes(length);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    const std::string hex = Hex(bytes);
    EXPECT_EQ(FrameCrc(hex), ReferenceCrc(bytes)) << hex;
    // An odd trailing character never counts, whatever it is.
    EXPECT_EQ(FrameCrc(hex + "7"), ReferenceCrc(bytes));
    EXPECT_EQ(FrameCrc(hex + "x"), ReferenceCrc(bytes));
  }
}

TEST(FrameCrcTest, NonHexPairGivesMinusOne) {
  for (const char* hex : {"0G", "00 1", "FE-1", "0001g2", "  ", "0x12"}) {
    EXPECT_EQ(FrameCrc(hex), "-1") << hex;
  }
}

TEST(BuildFrameTest, WrapsPayloadWithStartCodeChecksumAndEndCode) {
  EXPECT_EQ(BuildFrame("000122"), "FE000122F0490A");
  EXPECT_EQ(BuildFrame("000123"), "FE00012331890A");
  EXPECT_EQ(BuildFrame("00026101"), "FE0002610149B40A");
  const std::vector<uint8_t> payload = {0x00, 0x02, 0x60, 0x40};
  EXPECT_EQ(BuildFrame("00026040"), "FE00026040" + ReferenceCrc(payload) + "0A");
}

TEST(HexBytesTest, ConvertsBothWays) {
  const std::string bytes = HexToBytes("FE000122F0490A");
  EXPECT_EQ(bytes, std::string("\xFE\x00\x01\x22\xF0\x49\x0A", 7));
  EXPECT_EQ(BytesToHex(bytes), "FE000122F0490A");
  EXPECT_EQ(HexToBytes("fe0a"), "\xFE\x0A");
  EXPECT_EQ(HexToBytes("FE0"), "\xFE");  // the odd last character is ignored
  EXPECT_EQ(HexToBytes(""), "");
  EXPECT_EQ(BytesToHex(""), "");

  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  const std::string hex = BytesToHex(all);
  EXPECT_EQ(hex.substr(0, 6), "000102");
  EXPECT_EQ(hex.substr(hex.size() - 4), "FEFF");
  EXPECT_EQ(HexToBytes(hex), all);
}

TEST(HexBytesTest, NonHexPairThrows) {
  EXPECT_THROW(HexToBytes("FE0G"), std::invalid_argument);
  EXPECT_THROW(HexToBytes(" 1"), std::invalid_argument);
  EXPECT_NO_THROW(HexToBytes("FEG"));  // a lone last character is not read at all
}

TEST(CompleteFrameTest, LengthMustMatchTheLengthByte) {
  const struct {
    std::string text;
    bool complete;
  } cases[] = {
      {"FE00022208B882", true},  // N = 2, 14 characters
      {"FE00022208B8", false},
      {"FE00022208B88200", false},
      {"FE0000ABCD", true},  // N = 0, 10 characters
      {"FE00", false},
      {"FE000", false},
      {"FE0001", false},  // 6 characters, N = 1 wants 12
      {"FE00ZZ22", false},
      {"", false},
      {"FE00FF" + std::string(514, '0'), true},  // N = 255
      {"FE00ff" + std::string(514, '0'), true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsCompleteFrame(c.text), c.complete) << c.text;
}

class CheckReplyTest : public LogFixture {};

TEST_F(CheckReplyTest, GoodReplyPassesWithoutLogLine) {
  EXPECT_EQ(CheckReply("FE000122F0490A", "FE00022208B882"), "FE00022208B882");
  EXPECT_EQ(ReadLog("except"), "<missing>");
}

TEST_F(CheckReplyTest, StartCodeOrCommandEchoIsEnoughWhenTheChecksumHolds) {
  // Start code right, another command echoed: decided by the checksum alone.
  const std::string other_command = "FE00022308" + FrameCrc("00022308");
  EXPECT_EQ(CheckReply("FE000122F0490A", other_command), other_command);
  // Command echoed, another start code.
  const std::string other_start = "AA00022208B882";
  EXPECT_EQ(CheckReply("FE000122F0490A", other_start), other_start);
  EXPECT_EQ(ReadLog("except"), "<missing>");
}

TEST_F(CheckReplyTest, RejectedRepliesLogOneLineEach) {
  const std::string frame = "FE000122F0490A";
  const std::string bad_crc = "FE00022209B882";  // data byte changed to 09
  const std::string both_differ = "AA00022308" + FrameCrc("00022308");
  const std::string not_hex = "FE0002ZZ08B882";
  EXPECT_EQ(CheckReply(frame, bad_crc), "");
  EXPECT_EQ(CheckReply(frame, both_differ), "");  // emptied, then fails against FFFF
  EXPECT_EQ(CheckReply(frame, ""), "");
  EXPECT_EQ(CheckReply(frame, not_hex), "");
  EXPECT_EQ(ReadLog("except"),
            "[2024-03-05 09:07:02:045] crc err : FE00022209B882\r\n"
            "[2024-03-05 09:07:02:045] crc err : \r\n"
            "[2024-03-05 09:07:02:045] crc err : \r\n"
            "[2024-03-05 09:07:02:045] crc err : FE0002ZZ08B882\r\n");
}

TEST_F(CheckReplyTest, ShortRepliesAreCheckedAgainstWhatIsThere) {
  const std::string frame = "FE000122F0490A";
  // Fewer than 7 characters: nothing is covered, so the reply passes only if its last four
  // characters read FFFF.
  EXPECT_EQ(CheckReply(frame, "FEFFFF"), "FEFFFF");
  EXPECT_EQ(CheckReply(frame, "FE"), "");
  EXPECT_EQ(CheckReply(frame, "FE0001"), "");
  EXPECT_EQ(ReadLog("except"),
            "[2024-03-05 09:07:02:045] crc err : FE\r\n"
            "[2024-03-05 09:07:02:045] crc err : FE0001\r\n");
}

}  // namespace
}  // namespace tcs
