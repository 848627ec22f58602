// The alarm file conversion: one "warning" line per whole record, byte for byte in the log's
// code page, and the failures of a file that cannot be opened or read.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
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
  ASSERT_TRUE(warningFilein(File(Example())));
  const std::string expected = "[2024-03-05 09:07:02:045] " + Utf8ToCp936(kExampleLine) + "\r\n";
  EXPECT_EQ(ReadLog("warning"), expected);
  // The GBK bytes of "通道" themselves, so that a wrong conversion cannot pass unseen.
  EXPECT_NE(ReadLog("warning").find("\xCD\xA8\xB5\xC0:3"), std::string::npos);
}

TEST_F(AlarmFileTest, WholeRecordsOnlyAndEveryConversionAppends) {
  const std::string two = Example() + Example();
  const struct {
    std::string bytes;
    size_t lines;
  } cases[] = {{two, 2}, {two + std::string(14, '\xff'), 2}, {"", 0}, {std::string(42, 'x'), 0}};
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir_ + "Log");
    ASSERT_TRUE(warningFilein(File(c.bytes)));
    const std::string log = ReadLog("warning");
    const size_t lines = log == "<missing>" ? 0 : std::count(log.begin(), log.end(), '\n');
    EXPECT_EQ(lines, c.lines) << c.bytes.size();
  }
  std::filesystem::remove_all(dir_ + "Log");
  warningFilein(File(Example()));
  warningFilein(File(Example()));
  const std::string line = "[2024-03-05 09:07:02:045] " + Utf8ToCp936(kExampleLine) + "\r\n";
  EXPECT_EQ(ReadLog("warning"), line + line);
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
  const std::string log = ReadLog("warning");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

TEST_F(AlarmFileTest, AStopBetweenRecordsKeepsTheLinesWritten) {
  std::atomic<bool> stop{true};
  EXPECT_FALSE(warningFilein(File(Example()), &stop));
  EXPECT_EQ(ReadLog("warning"), "<missing>");
}

}  // namespace
}  // namespace tcs
