// The alarm file conversion: one "warning" line per whole record, byte for byte in the log's
// code page, once however often the file is converted; files that are not alarm files and
// records that are not alarms; the failures of a file that cannot be opened or read.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "import/alarm_file.h"
#include "import/byte_source.h"
#include "sim/files.h"
#include "support/codepage.h"
#include "tests/core/log_fixture.h"

namespace tcs {
namespace {

class AlarmFileTest : public LogFixture {
 protected:
  std::string File(const std::string& bytes) {
    const std::string path = dir_ + "ALARM.BIN";
    std::string error;
    EXPECT_TRUE(sim::WriteBytes(path, bytes, &error)) << error;
    return path;
  }
  // A record as the example, on another channel with other states.
  static std::string Alarm(uint8_t channel_index, uint8_t states) {
    std::string r = Example();
    r[11] = static_cast<char>(channel_index);
    r[12] = static_cast<char>(states);
    return r;
  }
  static std::string Example() {
    sim::AlarmRecord r;
    r.tag = 0x01020304;
    r.time = {2023, 5, 6, 10, 20, 30};
    r.channel_index = 2;
    r.states = 0x04;
    r.reference_value = 25;
    r.upper_upper = 100;
    r.upper = 80;
    r.lower = 10;
    r.lower_lower = -10;
    r.k = 1;
    r.b = 0.5;
    return sim::MakeAlarmFile({r});
  }
  static constexpr const char* kExampleLine =
      "2023-05-06 10:20:30; 通道:3; 报警信息:正常状态>>>超上限; 热电阻类型:K型; 参考端:内置; "
      "参考端值:25.00; 上上限:100.00; 上限:80.00; 下限:10.00; 下下限:-10.00; 修正值K:1.00; "
      "修正值B:0.50";
};

TEST_F(AlarmFileTest, TheExampleRecordBecomesItsLineInCodePage936) {
  const AlarmConversion c = warningFilein(File(Example()));
  EXPECT_EQ(c.end, AlarmConversion::kDone);
  EXPECT_EQ(c.written, 1);
  const std::string expected = "[2024-03-05 09:07:02:045] " + Utf8ToCp936(kExampleLine) + "\r\n";
  EXPECT_EQ(ReadLog("warning"), expected);
  // The GBK bytes of "通道" themselves, so that a wrong conversion cannot pass unseen.
  EXPECT_NE(ReadLog("warning").find("\xCD\xA8\xB5\xC0:3"), std::string::npos);
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The lines in the warning logs of every day, without their time stamps.
std::vector<std::string> WarningTexts(const std::string& dir) {
  std::vector<std::string> texts;
  if (!std::filesystem::exists(dir + "Log")) return texts;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir + "Log")) {
    if (e.path().filename().string().find("__warning.log") != std::string::npos)
      files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
      texts.push_back(Cp936ToUtf8(text.substr(start + 26, end - start - 26)));
    }
  }
  return texts;
}

TEST_F(AlarmFileTest, WholeRecordsOnly) {
  const std::string two = Example() + Alarm(0x05, 0x23);
  const struct {
    std::string bytes;
    long long lines;
  } cases[] = {{two, 2}, {two + std::string(14, '\xff'), 2}, {"", 0}};
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir_ + "Log");
    const AlarmConversion conversion = warningFilein(File(c.bytes));
    EXPECT_EQ(conversion.end, AlarmConversion::kDone);
    EXPECT_EQ(conversion.written, c.lines);
    EXPECT_EQ(static_cast<long long>(WarningTexts(dir_).size()), c.lines) << c.bytes.size();
  }
}

TEST_F(AlarmFileTest, ConvertingAgainWritesOnlyTheAlarmsNotInTheLogYet) {
  const std::string first = Example() + Alarm(0x05, 0x23) + Alarm(0x06, 0x32);
  AlarmConversion c = warningFilein(File(first));
  EXPECT_EQ(c.written, 3);
  // The same file again, the same day: nothing more.
  c = warningFilein(File(first));
  EXPECT_EQ(c.end, AlarmConversion::kDone);
  EXPECT_EQ(c.written, 0);
  EXPECT_EQ(c.already, 3);
  EXPECT_EQ(WarningTexts(dir_).size(), 3u);
  // A week later the instrument has added two alarms: only those are written, in that
  // day's file.
  PinClock({2024, 3, 12, 8, 0, 0, 0});
  c = warningFilein(File(first + Alarm(0x07, 0x04) + Alarm(0x08, 0xC4)));
  EXPECT_EQ(c.written, 2);
  EXPECT_EQ(c.already, 3);
  const std::vector<std::string> texts = WarningTexts(dir_);
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0], kExampleLine);
  EXPECT_EQ(texts[3].substr(0, 31), "2023-05-06 10:20:30; 通道:8; ");
  EXPECT_EQ(ReadLog("warning").find("通道:3"), std::string::npos);  // not in the new day's file
  // The user removed the log: the file's alarms are written again.
  std::filesystem::remove_all(dir_ + "Log");
  EXPECT_EQ(warningFilein(File(first)).written, 3);
}

TEST_F(AlarmFileTest, AFileThatIsNotAnAlarmFileIsRefusedAndNothingIsWritten) {
  sim::SimOptions values;
  values.modules = 8;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a text file", Repeat("温度巡检仪的说明文字, 不是报警文件。\r\n", 20)},
      {"a record file", sim::MakeRecordFile(values, {2023, 5, 6, 10, 20, 30}, 1, 10)},
      {"one record file record", sim::MakeRecordFile(values, {2023, 5, 6, 10, 20, 30}, 1, 1)},
      {"part of a record", Example().substr(0, 42)},
      {"two of three with channel 65 or code 5", Alarm(0x40, 0x04) + Example() + Alarm(0x01, 0x54)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = File(c.bytes);
    const AlarmConversion conversion = warningFilein(path);
    EXPECT_EQ(conversion.end, AlarmConversion::kRefused);
    EXPECT_EQ(conversion.written, 0);
    EXPECT_FALSE(conversion.reason.empty());
    EXPECT_EQ(ReadLog("warning"), "<missing>");
    const std::string box = AlarmRefusedText(path, conversion);
    EXPECT_EQ(box.rfind("文件 " + path + " 不是报警文件,未写入任何内容。\n原因: ", 0), 0u) << box;
  }
}

TEST_F(AlarmFileTest, AFewRecordsThatCannotBeAlarmsAreSkippedAndNamed) {
  const AlarmConversion c = warningFilein(
      File(Example() + Alarm(0x40, 0x04) + Alarm(0x05, 0x23) + Alarm(0x01, 0x15) + Example()));
  EXPECT_EQ(c.end, AlarmConversion::kDone);
  EXPECT_EQ(c.records, 5);
  EXPECT_EQ(c.invalid, 2);
  EXPECT_EQ(c.first_invalid, (std::vector<long long>{2, 4}));
  // The example twice: both, as the file holds them.
  EXPECT_EQ(c.written, 3);
  const std::vector<std::string> texts = WarningTexts(dir_);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], kExampleLine);
  EXPECT_EQ(texts[1].substr(0, 31), "2023-05-06 10:20:30; 通道:6; ");
  EXPECT_EQ(texts[2], kExampleLine);
}

TEST_F(AlarmFileTest, MissingFileAndReadErrorsRaiseWithTheirText) {
  try {
    warningFilein(dir_ + "none.bin");
    FAIL() << "no error";
  } catch (const ImportError& e) {
    EXPECT_NE(std::string(e.what()).find(dir_ + "none.bin"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("文件或文件夹不存在"), std::string::npos);
  }
  // A drive pulled out after the first record: that line stays, then the error.
  const std::string path = File(Example() + Example() + Example());
  SourceOpener pulled = [](const std::string& p) -> std::unique_ptr<ByteSource> {
    struct Pulled : ByteSource {
      std::unique_ptr<ByteSource> file;
      bool read_once = false;
      uint64_t Size() const override { return file->Size(); }
      size_t Read(uint8_t* b, size_t) override {
        if (read_once) throw ImportError("读取文件出错：Input/output error");
        read_once = true;
        return file->Read(b, kAlarmRecordSize);
      }
    };
    auto s = std::make_unique<Pulled>();
    s->file = OpenFileSource(p);
    return s;
  };
  EXPECT_THROW(warningFilein(path, nullptr, pulled), ImportError);
  // Nothing is written before the whole file has been read.
  EXPECT_EQ(ReadLog("warning"), "<missing>");
}

TEST_F(AlarmFileTest, AStopWritesNothing) {
  std::atomic<bool> stop{true};
  EXPECT_EQ(warningFilein(File(Example() + Example()), &stop).end, AlarmConversion::kStopped);
  EXPECT_EQ(ReadLog("warning"), "<missing>");
}

}  // namespace
}  // namespace tcs
