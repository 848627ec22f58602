// The generators of the instrument's files: record times, record, information and alarm files.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "link/device_float.h"
#include "link/frame.h"
#include "sim/files.h"
#include "sim/record_time.h"

namespace tcs::sim {
namespace {

std::string Hex(const std::string& bytes) { return BytesToHex(bytes); }

// Four file bytes pass through hex into the device's float form and come out as a double.
double Decode(const std::string& four_bytes) {
  return DecodeDeviceFloat(WireToDeviceFloat(Hex(four_bytes)));
}

// A failed parse fails the test but still returns t.
RecordTime Time(const std::string& text) {
  RecordTime t;
  EXPECT_TRUE(ParseRecordTime(text, &t)) << text;
  return t;
}

// Zero-padded, so comparisons see fixed-width text.
std::string Text(const RecordTime& t) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  return buffer;
}

TEST(RecordTimeTest, ParsesOnlyRealTimes) {
  // Single-digit fields are accepted and come out padded.
  EXPECT_EQ(Text(Time("2023-5-6 1:2:3")), "2023-05-06 01:02:03");
  // Refused are missing parts, month 13, 29 February in a non-leap year, 31 April, hour 24, minute
  // 60, trailing text and placeholders.
  for (const char* bad : {"", "2023-05-06", "2023-05-06 10:20", "2023-13-01 00:00:00",
                          "2023-02-29 00:00:00", "2023-04-31 00:00:00", "2023-01-01 24:00:00",
                          "2023-01-01 00:60:00", "2023-01-01 00:00:00x", "yyyy-mm-dd hh:mm:ss"}) {
    RecordTime t;
    EXPECT_FALSE(ParseRecordTime(bad, &t)) << bad;
  }
  RecordTime leap;
  EXPECT_TRUE(ParseRecordTime("2024-02-29 00:00:00", &leap));
}

// Seconds carry into days, months and years with leap days counted, and a negative count steps
// back; 365 days from 2023-01-01 lands exactly on 2024-01-01 because 2023 has 365 days.
TEST(RecordTimeTest, StepsAcrossCalendarBoundaries) {
  const struct {
    const char* start;
    long long seconds;
    const char* expected;
  } cases[] = {
      {"2023-05-06 10:20:30", 45, "2023-05-06 10:21:15"},
      {"2023-12-31 23:59:59", 1, "2024-01-01 00:00:00"},
      {"2024-02-28 23:00:00", 3600, "2024-02-29 00:00:00"},
      {"2023-02-28 23:00:00", 3600, "2023-03-01 00:00:00"},
      {"2024-03-01 00:00:00", -1, "2024-02-29 23:59:59"},
      {"2023-01-01 00:00:00", 86400LL * 365, "2024-01-01 00:00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(AddSeconds(Time(c.start), c.seconds)), c.expected) << c.start;
  }
}

TEST(RecordFileTest, RecordsCarryTagTimeAndReadings) {
  SimOptions values;
  values.modules = 2;
  values.decimals_code = 1;
  values.value_fn = [](int channel, int record) { return channel + 10.0 * record + 0.125; };
  // Three records 15 s apart from 23:59:30, so the third falls at 2024-01-01 00:00:00.
  const std::string file = MakeRecordFile(values, Time("2023-12-31 23:59:30"), 15, 3);
  ASSERT_EQ(file.size(), 3 * kRecordSize);
  const char* headers[] = {"0000000107E70C1F173B1E", "0000000207E70C1F173B2D",
                           "0000000307E80101000000"};
  for (int r = 0; r < 3; ++r) {
    const std::string record = file.substr(r * kRecordSize, kRecordSize);
    EXPECT_EQ(Hex(record.substr(0, 11)), headers[r]) << r;
    // After an 11-byte head each record holds 64 four-byte readings; two modules fill channels 0
    // to 15, eight each.
    for (int c = 0; c < 64; ++c) {
      // Two decimals in use: 0.125 becomes 0.13; channels past the modules hold 0.
      const double expected = c < 16 ? c + 10.0 * r + 0.13 : 0.0;
      EXPECT_DOUBLE_EQ(Decode(record.substr(11 + 4 * c, 4)), expected) << r << " " << c;
    }
  }
  // The seven time bytes start at offset 4.
  EXPECT_EQ(Hex(MakeRecordFile(values, Time("2023-05-06 10:20:30"), 1, 1).substr(4, 7)),
            "07E705060A141E");
  // A count of 0 gives an empty file.
  EXPECT_EQ(MakeRecordFile(values, Time("2023-05-06 10:20:30"), 1, 0), "");
}

TEST(InformationFileTest, HoldsModulesAndDecimalsCode) {
  // Module counts 0 and 9 are written as given.
  for (const auto& [modules, code] : std::vector<std::pair<int, int>>{{4, 1}, {0, 0}, {9, 2}}) {
    const std::string file = MakeInformationFile(modules, code);
    ASSERT_EQ(file.size(), kInformationSize);
    EXPECT_EQ(file[13], static_cast<char>(modules));
    EXPECT_EQ(file[14], static_cast<char>(code));
    // Besides offsets 13 and 14 every byte must be zero.
    std::string rest = file;
    rest[13] = rest[14] = '\0';
    EXPECT_EQ(rest, std::string(kInformationSize, '\0'));
  }
}

TEST(AlarmFileTest, LaysOutEveryField) {
  AlarmRecord r;
  r.tag = 0x01020304;
  r.time = Time("2023-05-06 10:20:30");
  r.channel_index = 2;
  r.states = 0x04;
  r.reference_value = 25;
  r.upper_upper = 100;
  r.upper = 80;
  r.lower = 10;
  r.lower_lower = -10;
  r.k = 1;
  r.b = 0.5;
  AlarmRecord second = r;
  second.channel_index = 0x3F;
  second.states = 0xC4;
  second.sensor_type = 7;
  second.reference = 1;
  const std::string file = MakeAlarmFile({r, second});
  ASSERT_EQ(file.size(), 2 * kAlarmRecordSize);
  EXPECT_EQ(Hex(file.substr(0, kAlarmRecordSize)),
            "0102030407E705060A141E"
            "02040000"
            "0000C841"
            "0000C842"
            "0000A042"
            "00002041"
            "000020C1"
            "0000803F"
            "0000003F");
  // The four bytes after the second record's 11-byte head are channel index, states, sensor type
  // and reference, one byte each, matching the values set on second.
  EXPECT_EQ(Hex(file.substr(kAlarmRecordSize + 11, 4)), "3FC40701");
}

TEST(AlarmFileTest, SamplesWalkTheChannelsOfTheModules) {
  // With one module the channel index cycles through 8 channels; a 60 s step puts the twentieth
  // alarm 19 minutes after the start.
  const std::vector<AlarmRecord> alarms = SampleAlarms(Time("2023-05-06 10:20:30"), 60, 20, 1);
  ASSERT_EQ(alarms.size(), 20u);
  for (size_t i = 0; i < alarms.size(); ++i) {
    EXPECT_EQ(alarms[i].channel_index, i % 8) << i;
    EXPECT_LE(alarms[i].sensor_type, 7) << i;
    EXPECT_LE(alarms[i].reference, 1) << i;
  }
  EXPECT_EQ(Text(alarms[19].time), "2023-05-06 10:39:30");
  EXPECT_EQ(SampleAlarms(Time("2023-05-06 10:20:30"), 1, 3, 0)[2].channel_index, 0);
}

TEST(WriteBytesTest, WritesOrReportsWhy) {
  char dir[] = "/tmp/sim_files_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/INFORMATION.BIN";
  std::string error;
  // The bytes include a NUL and 0xFF, which must be written as they are.
  const std::string bytes = std::string("\x00\x01\xFF", 3) + "tail";
  ASSERT_TRUE(WriteBytes(path, bytes, &error)) << error;
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
  // Writing into a missing folder fails and the error names the path.
  EXPECT_FALSE(WriteBytes(std::string(dir) + "/missing/x.bin", bytes, &error));
  EXPECT_NE(error.find("missing/x.bin"), std::string::npos) << error;
  // The file goes first so the folder is empty when it is removed.
  std::remove(path.c_str());
  std::remove(dir);
}

}  // namespace
}  // namespace tcs::sim
