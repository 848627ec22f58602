// tcscan-cli's refusals, as a user meets them: commands that only read do not make a database
// where there is none, test numbers out of range are said to be so, a file's bytes are echoed
// as printable text only, and the help and the exit codes are the documented ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/core/cli_run.h"
#include "tests/core/store_fixture.h"

namespace tcs {
namespace {

// The names in the folder, depth first ("Log/2024/..."), sorted.
std::vector<std::string> FolderContents(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, ec)) {
    names.push_back(entry.path().lexically_relative(dir).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Where the text has a byte that a terminal takes as a control (line feeds aside), a C1 control
// written in UTF-8, or a byte that never occurs in UTF-8: the first such offset, else npos.
size_t FirstUnprintable(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F || byte == 0xC0 || byte == 0xC1 ||
        byte >= 0xF5) {
      return i;
    }
    if (byte == 0xC2 && i + 1 < text.size() &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      return i;
    }
  }
  return std::string::npos;
}

class CliRefusalsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    empty_ = dir_ + "empty/";
    outside_ = dir_ + "outside/";
    std::filesystem::create_directories(empty_);
    std::filesystem::create_directories(outside_);
  }

  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  std::string empty_;    // a program folder without a database
  std::string outside_;  // where a command would write a file the user named
};

// Each command that only reads says that there is no database, exits 1, and leaves the folder
// as empty as it was: no ZEB_DATA.db, no -wal or -shm, no Log/, no 导出数据/, no named file.
TEST_F(CliRefusalsTest, ReadingCommandsMakeNothingWhereThereIsNoDatabase) {
  const std::vector<std::vector<std::string>> commands = {
      {"tests"},
      {"export-test", "1"},
      {"report", "1"},
      {"export-history"},
      {"backup", outside_ + "copy.db"},
      {"channels", "export", outside_ + "channels.csv"},
      {"delete-history", "--yes"},
  };
  for (std::vector<std::string> args : commands) {
    const std::string name = args[0];
    args.insert(args.end(), {"--dir", empty_});
    const CliResult run = RunCliArgs(args);
    EXPECT_EQ(run.code, 1) << name << ": " << run.err;
    EXPECT_NE(run.err.find("这里没有测试数据库"), std::string::npos) << name << ": " << run.err;
    EXPECT_EQ(run.out, "") << name;
    EXPECT_EQ(FolderContents(empty_), std::vector<std::string>()) << name;
    EXPECT_EQ(FolderContents(outside_), std::vector<std::string>()) << name;
  }

  // A folder that is not there is said to be missing, and is not made either.
  const CliResult missing = RunCliArgs({"tests", "--dir", dir_ + "nowhere"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find(dir_ + "nowhere/ 无法使用：文件或文件夹不存在"), std::string::npos)
      << missing.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "nowhere"));

  // The commands that store something still set up a new bench's database, and say so.
  Write(outside_ + "channels.csv", "通道,名称\nCH3,进风口\n");
  const CliResult imported =
      RunCliArgs({"channels", "import", outside_ + "channels.csv", "--dir", empty_});
  EXPECT_EQ(imported.code, 0) << imported.err;
  EXPECT_EQ(imported.out.rfind("这里原来没有测试数据库，已新建 " + empty_ + "ZEB_DATA.db\n", 0), 0u)
      << "and says so: " << imported.out;
  EXPECT_TRUE(std::filesystem::exists(empty_ + "ZEB_DATA.db"));
  const CliResult listed = RunCliArgs({"tests", "--dir", empty_});
  EXPECT_EQ(listed.code, 0) << listed.err;
}

// A test number is a whole number from 1 to the largest one there can be; a larger one is not
// taken for that largest one, as strtoll's clamping did.
TEST_F(CliRefusalsTest, TestNumbersOutOfRangeAreRefusedAsSuch) {
  StartDatabase();
  db().Close();
  const struct {
    std::vector<std::string> args;
    int code;
    const char* said;
  } cases[] = {
      {{"report", "99999999999999999999"}, 2,
       "测试编号 99999999999999999999 超出范围（最大为 9223372036854775807）"},
      {{"export-test", "9223372036854775808"}, 2, "测试编号 9223372036854775808 超出范围"},
      {{"report", "9223372036854775807"}, 1, "没有编号为 9223372036854775807 的测试"},
      {{"export-test", "0"}, 2, "测试编号从 1 开始"},
      {{"export-test", "-3"}, 2, "“-3”不是测试编号"},
      {{"report", "+3"}, 2, "“+3”不是测试编号"},
      {{"report", " 3"}, 2, "“ 3”不是测试编号"},
      {{"export-test", "3x"}, 2, "“3x”不是测试编号"},
      {{"report", "1", "2"}, 2, "需要一个测试编号"},
      {{"export-test"}, 2, "需要一个测试编号"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--dir", dir_});
    const CliResult run = RunCliArgs(args);
    EXPECT_EQ(run.code, c.code) << c.args[1 % c.args.size()] << ": " << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("2147483647"), std::string::npos) << run.err;
  }
}

// A file that is not a channel table: the message shows what is printable of its bytes, never
// the control bytes, which a terminal would obey.
TEST_F(CliRefusalsTest, ChannelImportEchoesPrintableTextOnly) {
  StartDatabase();
  db().Close();
  const std::string long_channel(300, '7');
  const char kBinary[] = "\x7F" "ELF\x02\x01\x01\x00\x1B[2J\x9B" "31m";
  const struct {
    const char* name;
    std::string bytes;
    std::string said;
  } cases[] = {
      {"binary.csv", std::string(kBinary, sizeof kBinary - 1),
       "binary.csv: 不是文本文件，不是通道表（CSV 文件）"},
      // A C1 control written in UTF-8 (CSI), bytes that are not UTF-8, a tab in the heading.
      {"heading.csv", "通道,\xC2\x9B" "31m\xFF\xFE\tx\n", "第 1 行“?31m???x”：不认识的列标题"},
      {"value.csv", "通道,显示\nCH1,\xE6\x98\n", "第 2 行“显示”：“??”应为 是 或 否"},
      {"long.csv", "通道\n" + long_channel + "\n",
       "第 2 行“通道”：“" + std::string(32, '7') + "…”不是 CH1 到 CH64 的通道"},
  };
  for (const auto& c : cases) {
    const std::string file = outside_ + c.name;
    Write(file, c.bytes);
    const CliResult run = RunCliArgs({"channels", "import", file, "--dir", dir_});
    EXPECT_EQ(run.code, 1) << c.name;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find("；通道设置没有改变\n"), std::string::npos) << run.err;
    EXPECT_EQ(FirstUnprintable(run.err), std::string::npos) << c.name << ": " << run.err;
  }
}

TEST_F(CliRefusalsTest, HelpAndWrongCommandLinesSayTheExitCodes) {
  const CliResult help = RunCliArgs({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("用法：tcscan-cli 命令 [参数] [--dir 程序文件夹]\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("退出码：0 成功；1 失败"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("backup 文件"), std::string::npos) << help.out;

  const struct {
    std::vector<std::string> args;
    const char* said;
  } wrong[] = {
      {{}, "用法：tcscan-cli"},
      {{"frobnicate"}, "tcscan-cli: 没有“frobnicate”这个命令"},
      {{"tests", "--dir"}, "tcscan-cli: --dir 后面应是程序文件夹"},
      {{"tests", "extra", "--dir", dir_}, "tcscan-cli tests: 不接受参数（多出 extra）"},
      {{"export-history", "--all", "--dir", dir_}, "不认识的选项 --all"},
      {{"delete-history", "--dir", dir_}, "确定要清除请加 --yes"},
      {{"backup", "--dir", dir_}, "用法：tcscan-cli backup 文件"},
      {{"channels", "show", "x", "--dir", dir_}, "用法：tcscan-cli channels export 文件"},
  };
  for (const auto& c : wrong) {
    const CliResult run = RunCliArgs(c.args);
    EXPECT_EQ(run.code, 2) << c.said << ": " << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
  EXPECT_EQ(FolderContents(dir_), std::vector<std::string>({"empty", "outside"}))
      << "a wrong command line does nothing";
}

}  // namespace
}  // namespace tcs
