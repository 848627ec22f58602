// Decoding the instrument's files from bytes: record header and time text, readings, the
// information block and the alarm lines, as tables of byte cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "import/alarm_file.h"
#include "import/information_file.h"
#include "import/record_format.h"
#include "link/device_float.h"
#include "sim/files.h"
#include "support/format.h"

namespace tcs {
namespace {

// Turns hex text into bytes, two digits at a time; a space steps the index back by one so the next
// pass moves on only one place, as in "AB CD" giving 0xAB then 0xCD. An odd last digit is dropped,
// and a pair that is not hex makes std::stoi throw.
std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    if (hex[i] == ' ') {
      --i;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// ZeroPad fills with leading '0' up to the width. A text already that long or longer, or a width
// of 0, leaves the text as it is, and an empty text becomes all zeros.
TEST(ZeroPad, PadsShortTextsOnly) {
  const struct {
    const char* text;
    size_t width;
    const char* padded;
  } cases[] = {{"5", 2, "05"},    {"", 2, "00"}, {"12", 2, "12"},
               {"123", 2, "123"}, {"7", 0, "7"}, {"7", 4, "0007"}};
  for (const auto& c : cases) EXPECT_EQ(ZeroPad(c.text, c.width), c.padded) << c.text;
}

// The tag is the first four bytes as hex in stored order, and the year is the next two bytes read
// high byte first (07E7 gives 2023). Each later byte is written in decimal, padded to two digits
// but never cut, which is how 0xFF becomes "255". The year is not padded, so a zero year prints
// "0".
TEST(RecordHeader, TimeTextAndTagFromTheBytes) {
  const struct {
    const char* bytes;  // 11 header bytes
    const char* tag;
    const char* time;
  } cases[] = {
      {"DEADBEEF 07E7 05 06 0A 14 1E", "DEADBEEF", "2023-05-06 10:20:30"},
      {"00000001 07E7 01 02 03 04 05", "00000001", "2023-01-02 03:04:05"},
      // Nothing is checked: a month byte 1A is 26, a byte above 99 has three digits.
      {"0A0B0C0D 07E8 1A 00 FF 63 64", "0A0B0C0D", "2024-26-00 255:99:100"},
      {"00000000 0000 00 00 00 00 00", "00000000", "0-00-00 00:00:00"},
      {"FFFFFFFF FFFF 0C 1F 17 3B 3B", "FFFFFFFF", "65535-12-31 23:59:59"},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = Hex(c.bytes);
    ASSERT_EQ(bytes.size(), kRecordHeaderSize);
    const RecordHeader h = DecodeRecordHeader(bytes.data());
    EXPECT_EQ(RecordTimeText(h), c.time);
    DecodedRecord record;
    // The second argument is the number of readings to take. With 0, only the tag and time are
    // filled.
    DecodeRecord(bytes.data(), 0, 1, &record);  // the header alone
    EXPECT_EQ(record.tag, c.tag);
    EXPECT_EQ(record.time, c.time);
  }
}

// Readings are stored low byte first. StoredFloatText reverses the four bytes into hex text, and
// StoredValueText formats the value with the given places. Negative zero (80000000) prints without
// a sign, infinity (7F800000) prints as the digits of 2^128, and 25.03125 (41C84000) rounds to
// 25.03 or 25.0.
TEST(RecordReadings, StoredBytesReversedDecodedAndFormatted) {
  const struct {
    const char* bytes;  // file order
    const char* text;
    const char* two;
    const char* one;
  } cases[] = {
      {"0000BC41", "41BC0000", "23.50", "23.5"},
      {"0000C841", "41C80000", "25.00", "25.0"},
      {"000020C1", "C1200000", "-10.00", "-10.0"},
      {"00000000", "00000000", "0.00", "0.0"},
      {"79E9F6C2", "C2F6E979", "-123.46", "-123.5"},
      {"00000080", "80000000", "0.00", "0.0"},
      {"0040C841", "41C84000", "25.03", "25.0"},
      {"CDCC4C3D", "3D4CCCCD", "0.05", "0.1"},
      {"0000807F", "7F800000", "340282366920938463463374607431768211456.00",
       "340282366920938463463374607431768211456.0"},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> b = Hex(c.bytes);
    EXPECT_EQ(StoredFloatText(b.data()), c.text);
    EXPECT_EQ(StoredValueText(b.data(), ReadingPlaces(2)), c.two) << c.text;
    EXPECT_EQ(StoredValueText(b.data(), ReadingPlaces(1)), c.one) << c.text;
  }
  // Only 2 selects two places; every other count given here falls back to one.
  EXPECT_EQ(ReadingPlaces(0), 1);
  EXPECT_EQ(ReadingPlaces(3), 1);
}

// Decoding through the hex text and DecodeDeviceFloat must give the same string as decoding the
// stored bytes directly. The patterns are every exponent with both signs and seven fractions (2 ×
// 256 × 7 = 3584 of them), plus 200000 more from a fixed linear congruential sequence.
TEST(RecordReadings, BitDecodingEqualsTheTextDecodingEverywhere) {
  // Every exponent with fractions at its edges and a spread between, both signs.
  std::vector<uint32_t> patterns;
  for (uint32_t sign = 0; sign < 2; ++sign)
    for (uint32_t exponent = 0; exponent < 256; ++exponent)
      for (uint32_t fraction : {0u, 1u, 0x400000u, 0x7FFFFFu, 0x2AAAAAu, 0x123457u, 0x7FFFFEu})
        patterns.push_back(sign << 31 | exponent << 23 | fraction);
  uint32_t x = 12345;
  // The multiplication wraps modulo 2^32, and the fixed seed makes the run the same every time.
  for (int i = 0; i < 200000; ++i) patterns.push_back(x = x * 1664525u + 1013904223u);
  for (uint32_t bits : patterns) {
    // Low byte first, the same order as a file.
    const uint8_t stored[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                               static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
    const std::string text = StoredFloatText(stored);
    // ASSERT stops at the first mismatch so that one fault does not print thousands of failures.
    ASSERT_EQ(FormatPlaces(DecodeDeviceFloat(text), 2), StoredValueText(stored, 2)) << text;
    ASSERT_EQ(FormatPlaces(DecodeDeviceFloat(text), 1), StoredValueText(stored, 1)) << text;
  }
}

TEST(RecordDecoding, UsesTheFirstChannelsOnlyAndBuildsTheIndataLine) {
  sim::SimOptions values;
  values.modules = 8;
  values.decimals_code = 1;  // values kept with two decimals
  // Channel n reads n + 0.25, so each reading shows which channel it came from.
  values.value_fn = [](int channel, int) { return channel + 0.25; };
  const std::string file = sim::MakeRecordFile(values, {2023, 5, 6, 10, 20, 30}, 1, 1);
  ASSERT_EQ(file.size(), kRecordSize);
  const auto* p = reinterpret_cast<const uint8_t*>(file.data());
  DecodedRecord r;
  // The third argument is the number of places: with 2 the readings below keep two decimals.
  DecodeRecord(p, 16, 2, &r);
  EXPECT_EQ(r.tag, "00000001");
  EXPECT_EQ(r.time, "2023-05-06 10:20:30");
  ASSERT_EQ(r.readings.size(), 16u);
  EXPECT_EQ(r.readings[0], "0.25");
  EXPECT_EQ(r.readings[15], "15.25");
  // 39 characters are the tag (8), a comma, the time (19), a comma and the first two readings with
  // their commas (5 + 5). Every reading is followed by a comma, including the last.
  EXPECT_EQ(IndataLine(r).substr(0, 39), "00000001,2023-05-06 10:20:30,0.25,1.25,");
  EXPECT_EQ(IndataLine(r).back(), ',');

  DecodeRecord(p, 0, 1, &r);  // no modules: no readings, and no trailing reading comma
  EXPECT_TRUE(r.readings.empty());
  EXPECT_EQ(IndataLine(r), "00000001,2023-05-06 10:20:30,");

  // UsedChannels gives eight per module (9 modules give 72), and a negative count gives 0. Only 64
  // readings are kept even so. 63.25 at one place prints "63.3".
  DecodeRecord(p, UsedChannels(9), 1, &r);  // nothing past the 64th value is read
  EXPECT_EQ(r.readings.size(), 64u);
  EXPECT_EQ(r.readings[63], "63.3");
  EXPECT_EQ(UsedChannels(-1), 0);
  EXPECT_EQ(UsedChannels(9), 72);
}

// A block shorter than 2584 bytes is rejected. Byte 13 is the module count, taken as it stands up
// to 255, and byte 14 is the decimals code. Code 1 gives two places and any other code gives one.
TEST(InformationBlock, ModuleCountAndDecimalsFromTheFirstBlock) {
  const struct {
    size_t size;
    uint8_t modules, code;
    bool ok;
    int module_count, point_count;
  } cases[] = {{2584, 4, 1, true, 4, 2}, {2584, 4, 0, true, 4, 1},  {2584, 4, 2, true, 4, 1},
               {2584, 0, 1, true, 0, 2}, {2584, 9, 1, true, 9, 2},  {2584, 255, 255, true, 255, 1},
               {5168, 3, 1, true, 3, 2}, {2583, 4, 1, false, 0, 0}, {100, 4, 1, false, 0, 0}};
  for (const auto& c : cases) {
    std::vector<uint8_t> block(c.size, 0);
    if (c.size > 14) {
      block[13] = c.modules;
      block[14] = c.code;
    }
    // Putting a different module count in the second block shows that only the first block is
    // read: the result stays 3.
    if (c.size >= 5168) block[2584 + 13] = 7;  // the second block is not read
    InformationBlock info;
    ASSERT_EQ(DecodeInformation(block.data(), block.size(), &info), c.ok) << c.size;
    if (!c.ok) continue;
    EXPECT_EQ(info.module_count, c.module_count);
    EXPECT_EQ(info.point_count, c.point_count);
  }
}

// The alarm record with the given channel, state, type and reference bytes and the values 25,
// 100, 80, 10, -10, 1 and 0.5, at 2023-05-06 10:20:30.
std::vector<uint8_t> AlarmRecordBytes(uint8_t channel, uint8_t states, uint8_t type,
                                      uint8_t reference) {
  // The 11-byte header and four single bytes are followed by seven little-endian floats, 43 bytes
  // in all. The test below checks that this matches kAlarmRecordSize.
  std::vector<uint8_t> r = Hex("00000001 07E7 05 06 0A 14 1E");
  r.insert(r.end(), {channel, states, type, reference});
  const std::vector<uint8_t> values =
      Hex("0000C841 0000C842 0000A042 00002041 000020C1 0000803F 0000003F");
  r.insert(r.end(), values.begin(), values.end());
  return r;
}

// The channel prints as its byte plus one (0xFF gives 256). The high hex digit of the state byte
// is the state before ">>>" and the low digit the state after. Type and reference bytes outside
// their tables print as 未知 with the number. All seven values print with two places.
TEST(AlarmLine, EveryFieldByteForByte) {
  const std::string tail =
      "; 参考端值:25.00; 上上限:100.00; 上限:80.00; 下限:10.00; 下下限:-10.00; 修正值K:1.00; "
      "修正值B:0.50";
  const struct {
    uint8_t channel, states, type, reference;
    const char* head;
  } cases[] = {
      {0x02, 0x04, 0, 0,
       "2023-05-06 10:20:30; 通道:3; 报警信息:正常状态>>>超上限; 热电阻类型:K型; 参考端:内置"},
      {0x00, 0xC4, 1, 1,
       "2023-05-06 10:20:30; 通道:1; 报警信息:超上上限>>>超上限; 热电阻类型:J型; 参考端:自定义"},
      {0x3F, 0x0F, 7, 0,
       "2023-05-06 10:20:30; 通道:64; 报警信息:正常状态>>>设备关机; 热电阻类型:R型; 参考端:内置"},
      {0x05, 0x51, 6, 0,
       "2023-05-06 10:20:30; 通道:6; 报警信息:正常状态>>>正常状态; 热电阻类型:B型; 参考端:内置"},
      {0x05, 0x23, 3, 0,
       "2023-05-06 10:20:30; 通道:6; 报警信息:超下限>>>超下下限; 热电阻类型:E型; 参考端:内置"},
      {0xFF, 0xF2, 8, 2,
       "2023-05-06 10:20:30; 通道:256; 报警信息:设备关机>>>超下限; 热电阻类型:未知(8); "
       "参考端:未知(2)"},
      {0x00, 0x00, 255, 255,
       "2023-05-06 10:20:30; 通道:1; 报警信息:正常状态>>>正常状态; 热电阻类型:未知(255); "
       "参考端:未知(255)"},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> r = AlarmRecordBytes(c.channel, c.states, c.type, c.reference);
    ASSERT_EQ(r.size(), kAlarmRecordSize);
    EXPECT_EQ(AlarmLine(r.data()), c.head + tail);
  }
  // Every state code by its hex digit.
  const char* const states[16] = {"正常状态", "正常状态", "超下限",   "超下下限",
                                  "超上限",   "正常状态", "正常状态", "正常状态",
                                  "正常状态", "正常状态", "正常状态", "正常状态",
                                  "超上上限", "正常状态", "正常状态", "设备关机"};
  // Codes without their own text print the same as code 0.
  for (int code = 0; code < 16; ++code) EXPECT_EQ(AlarmStateText(code), states[code]) << code;
}

// The box names the folder and the file that the "warning" log writes that day, then what
// the conversion wrote, found there already and skipped.
TEST(AlarmLine, DoneBoxNamesTheDaysWarningLogAndCountsTheLines) {
  // Both the folder and the file name come from the day: the folder is Log/year/month with the
  // month unpadded, and the file name uses the zero-padded date.
  const std::string head =
      "报警文件处理完成,请在'/opt/tcscan/Log/2024/3'目录下查看生成的2024-03-05__warning.log文件";
  const LocalTime day{2024, 3, 5, 23, 59, 59, 0};
  AlarmConversion c;
  c.records = 5;
  c.written = 5;
  EXPECT_EQ(AlarmDoneText("/opt/tcscan/", c, day), head + "\n已写入 5 条报警记录。");
  c.written = 3;
  c.already = 2;
  // A count of records found already in the log adds a second sentence. Nothing else about the
  // folder changes.
  EXPECT_EQ(AlarmDoneText("/opt/tcscan/", c, day),
            head + "\n已写入 3 条报警记录。\n另有 2 条报警记录已在报警日志中,未重复写入。");
  c.written = 0;
  c.already = 4;
  c.invalid = 7;
  c.first_invalid = {2, 3, 5, 8, 9};
  // With nothing written but records already present, the head points to the whole Log folder
  // instead of one day's file. Skipped records are counted, and the listed record numbers are
  // joined with 、 and followed by 等.
  EXPECT_EQ(
      AlarmDoneText("/opt/tcscan/", c, day),
      "报警文件处理完成：文件中的 4 条报警记录都已在报警日志中,未重复写入,请在'/opt/tcscan/"
      "Log'目录下的warning日志文件中查看\n已跳过 7 条无效的报警记录(第 2、3、5、8、9 条等)。");
  // An empty conversion says there were no records and that nothing was written.
  EXPECT_EQ(AlarmDoneText("/opt/tcscan/", AlarmConversion{}, day),
            head + "\n文件中没有报警记录,未写入任何内容。");
}

// Months are 1 to 12, days fit the month with Gregorian leap years, hours are below 24 and minutes
// and seconds below 60. The year is never limited.
TEST(RecordTime, OnlyFieldsThatCanBeATimeAreValid) {
  const struct {
    RecordTime t;
    bool valid;
  } cases[] = {
      {{2023, 5, 6, 10, 20, 30}, true},      // a time
      {{2023, 1, 1, 0, 0, 0}, true},         // the first second of a year
      {{2023, 12, 31, 23, 59, 59}, true},    // and its last
      {{2023, 0, 6, 10, 20, 30}, false},     // month 0
      {{2023, 13, 6, 10, 20, 30}, false},    // month 13
      {{2024, 26, 0, 255, 99, 100}, false},  // the bytes of a file that is not one
      {{2023, 5, 0, 10, 20, 30}, false},     // day 0
      {{2023, 5, 32, 10, 20, 30}, false},    // day 32
      {{2023, 4, 31, 10, 20, 30}, false},    // April has 30
      {{2023, 2, 30, 10, 20, 30}, false},    // February 30
      {{2023, 2, 29, 10, 20, 30}, false},    // not a leap year
      {{2024, 2, 29, 10, 20, 30}, true},     // a leap year
      {{1900, 2, 29, 0, 0, 0}, false},       // a century is not
      {{2000, 2, 29, 0, 0, 0}, true},        // unless it is the 400th
      {{2023, 5, 6, 24, 0, 0}, false},       // hour 24
      {{2023, 5, 6, 23, 60, 0}, false},      // minute 60
      {{2023, 5, 6, 23, 59, 60}, false},     // second 60
      {{0, 1, 1, 0, 0, 0}, true},            // any year: a clock never set
      {{65535, 12, 31, 23, 59, 59}, true},   // the largest year
  };
  for (const auto& c : cases) {
    RecordHeader h;
    // Only the RecordTime part of the header is set from the case.
    static_cast<RecordTime&>(h) = c.t;
    EXPECT_EQ(IsValidRecordTime(c.t), c.valid) << RecordTimeText(h);
    // The same through the bytes of a header.
    uint8_t bytes[kRecordHeaderSize];
    // Encoding and decoding again must keep the validity, so the year's two bytes and the
    // single-byte fields round-trip.
    EncodeRecordHeader(h, bytes);
    EXPECT_EQ(IsValidRecordTime(DecodeRecordHeader(bytes)), c.valid) << RecordTimeText(h);
  }
}

// An alarm record is valid only when the channel byte is at most 0x3F, the time is valid and both
// state digits are among 0, 2, 3, 4, C and F.
TEST(AlarmRecord, TimeChannelAndStatesMustBeThoseOfAnAlarm) {
  const struct {
    uint8_t channel, states, month;
    bool valid;
  } cases[] = {
      {0x02, 0x04, 5, true},  {0x00, 0xC4, 5, true}, {0x3F, 0x0F, 5, true},  {0x05, 0x23, 5, true},
      {0x05, 0x32, 5, true},  {0x00, 0x00, 5, true}, {0x40, 0x04, 5, false},  // channel 65
      {0xFF, 0x04, 5, false},                                                 // channel 256
      {0x05, 0x51, 5, false},  // codes 5 and 1 are not states
      {0x05, 0x4E, 5, false},  // nor is E
      {0x02, 0x04, 0, false},  // month 0
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> r = AlarmRecordBytes(c.channel, c.states, 0, 0);
    // Byte 6 is the month, after the four tag bytes and the two year bytes.
    r[6] = c.month;
    EXPECT_EQ(IsValidAlarmRecord(r.data()), c.valid)
        << int(c.channel) << " " << int(c.states) << " " << int(c.month);
  }
}

// The file name decides when its last path part begins with "alarm" in any case. A folder named
// ALARM.BIN does not count, and neither does a name with "alarm" later in it.
TEST(AlarmFile, TheNameOrTheLengthAndFirstRecordsTellItFromARecordFile) {
  for (const char* name : {"ALARM.BIN", "/media/usb/alarm.bin", "d/Alarm01.BIN", "ALARM"}) {
    EXPECT_TRUE(IsAlarmFileName(name)) << name;
  }
  for (const char* name : {"0001.BIN", "/media/ALARM.BIN/0001.BIN", "MYALARM.BIN", "ALAR.BIN"}) {
    EXPECT_FALSE(IsAlarmFileName(name)) << name;
  }

  const auto alarms = [](int count) {
    return sim::MakeAlarmFile(sim::SampleAlarms({2024, 1, 1, 0, 0, 0}, 60, count, 4));
  };
  const auto records = [](int count) {
    sim::SimOptions values;
    values.modules = 4;
    return sim::MakeRecordFile(values, {2024, 1, 1, 0, 0, 0}, 1, count);
  };
  std::string noise(860, '\0');
  // Fixed pseudo-random bytes of the same length as 20 alarms, which must not be taken for alarms.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  const struct {
    const char* what;
    std::string bytes;
    bool alarm;
  } cases[] = {
      {"20 alarms (860 bytes: 3 whole records of a record file)", alarms(20), true},
      {"10 alarms (430 bytes: one record whose time is valid)", alarms(10), true},
      {"1 alarm", alarms(1), true},
      {"267 alarms (as long as 43 records)", alarms(267), true},
      {"43 records (as long as 267 alarms)", records(43), false},
      {"3 records", records(3), false},
      {"3 records and part of one (whole 43-byte pieces)", records(3) + records(1).substr(0, 102),
       false},
      {"860 bytes of noise", noise, false},
      {"nothing", "", false},
  };
  for (const auto& c : cases) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
    EXPECT_EQ(
        IsAlarmFileByContent(c.bytes.size(), bytes, std::min(c.bytes.size(), kAlarmHeadBytes)),
        c.alarm)
        << c.what;
  }
}

}  // namespace
}  // namespace tcs
