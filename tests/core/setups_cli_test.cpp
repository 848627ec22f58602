// tcscan-cli setups list, export and import run as a user runs them: a set-up carried from one
// bench's folder to another's, and every refusal with its exit code, changing nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "channels/channel_csv.h"
#include "setups/setup_file.h"
#include "setups/setup_store.h"
#include "tests/core/cli_run.h"
#include "tests/core/store_fixture.h"

namespace tcs {
namespace {

// Each test starts with a database in dir_ and a second bench folder, other_, that has none.
// Commands run through Cli against either folder, so refusals can be checked for leaving both
// folders unchanged.
class SetupsCliTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    StartDatabase();
    other_ = dir_ + "other/";
    std::filesystem::create_directory(other_);
  }

  // Closes the fixture's connection to the database before each run. The vector is taken by value,
  // so appending "--dir" and the folder never changes the caller's list.
  CliResult Cli(std::vector<std::string> args, const std::string& dir) {
    db().Close();
    args.push_back("--dir");
    args.push_back(dir);
    return RunCliArgs(args);
  }

  // Channels 1 and 9 are named, and only channel 1 is ambient. That is where the import message's
  // counts come from: 2 named channels, 1 with limits (channel 9) and 1 ambient channel.
  static TestSetup Sample() {
    TestSetup s;
    s.name = "YE3-132M 温升";
    s.channels.MutableRow(1).name = "环境";
    s.channels.MutableRow(1).ambient = true;
    s.channels.MutableRow(9).name = "绕组";
    s.channels.MutableRow(9).high = 155;
    // Rise limits travel in the channel table's CSV text once it has their column.
    if (ChannelTableCsvText(ChannelTable()).find("温升限值") != std::string::npos) {
      s.channels.MutableRow(9).rise_limit = 80;
    }
    s.heat_run.window_minutes = 30;
    s.heat_run.threshold_k_per_h = 0.5;
    s.interval_ms = 5000;
    s.operator_name = "张三";
    s.test_device = "巡检仪";
    s.unit_model = "YE3-132M";
    s.company.lines = {"某厂", "某路", "123", "example.com"};
    return s;
  }

  std::string other_;  // a second bench's folder, without a database at first
};

// The list shows interval_ms in seconds, so 5000 becomes 5 and 120000 becomes 120. Export prints
// the path and writes exactly SetupFileText(Sample()). Importing into other_ must give back an
// equal set-up.
TEST_F(SetupsCliTest, ASetUpCarriedToAnotherBench) {
  std::string error;
  ASSERT_TRUE(SaveSetup(db(), Sample(), SetupSave::kNew, &error)) << error;
  TestSetup second = Sample();
  second.name = "空载";
  second.interval_ms = 120000;
  ASSERT_TRUE(SaveSetup(db(), second, SetupSave::kNew, &error)) << error;

  CliResult run = Cli({"setups", "list"}, dir_);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out,
            "name\tunit model\tinterval s\trate window min\tthreshold K/h\tfinal readings\t"
            "named channels\n"
            "YE3-132M 温升\tYE3-132M\t5\t30\t0.5\t3\t2\n"
            "空载\tYE3-132M\t120\t30\t0.5\t3\t2\n");

  const std::string file = dir_ + "方案.csv";
  run = Cli({"setups", "export", "YE3-132M 温升", file}, dir_);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, file + "\n");
  EXPECT_EQ(ReadFile(file), SetupFileText(Sample()));

  // The other bench has no database yet: the import starts one.
  run = Cli({"setups", "import", file}, other_);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("试验方案“YE3-132M 温升”已导入：2 个通道有名称，1 个通道有限值，环境通道 1 个"),
            std::string::npos)
      << run.out;
  {
    // The block scope ends this second connection to other_'s database before the next command
    // runs in that folder.
    Database other(DatabaseFileIn(other_));
    TestSetup back;
    bool found = false;
    ASSERT_TRUE(LoadSetup(other, "YE3-132M 温升", &back, &found, &error)) << error;
    EXPECT_EQ(back, Sample());
  }
  run = Cli({"setups", "list"}, other_);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("\nYE3-132M 温升\t"), std::string::npos) << run.out;
}

// Usage errors exit with 2 and every other refusal with 1. Standard output is always empty. After
// all the cases, the existing file, other_ and the one stored set-up must be as they were.
TEST_F(SetupsCliTest, RefusalsAndTheirExitCodes) {
  std::string error;
  ASSERT_TRUE(SaveSetup(db(), Sample(), SetupSave::kNew, &error)) << error;
  const std::string file = dir_ + "方案.csv";
  std::ofstream(file, std::ios::binary) << "kept";

  struct Case {
    std::vector<std::string> args;
    std::string dir;
    int code;
    std::string err;  // a part of standard error
  };
  const std::string bad = dir_ + "bad.csv";
  std::ofstream(bad, std::ios::binary)
      << "方案名称,新方案\r\n稳定阈值(K/h),0.5\r\n\r\n通道,名称,下限\r\nCH1,a,冷\r\n";
  // same.csv carries an existing set-up's name with a different operator. Import refuses it rather
  // than replace the stored one.
  const std::string same = dir_ + "same.csv";
  TestSetup changed = Sample();
  changed.operator_name = "李四";
  std::ofstream(same, std::ios::binary) << SetupFileText(changed);
  const Case cases[] = {
      {{"setups"}, dir_, 2, "用法：tcscan-cli setups list"},
      {{"setups", "show"}, dir_, 2, "用法"},
      {{"setups", "list", "x"}, dir_, 2, "用法"},
      {{"setups", "export", "YE3-132M 温升"}, dir_, 2, "用法"},
      {{"setups", "import"}, dir_, 2, "用法"},
      {{"setups", "list", "--all"}, dir_, 2, "不认识的选项 --all"},
      {{"setups", "list"}, other_, 1, "这里没有测试数据库"},
      {{"setups", "export", "YE3-132M 温升", dir_ + "x.csv"}, other_, 1, "这里没有测试数据库"},
      {{"setups", "export", "没有的", dir_ + "x.csv"}, dir_, 1, "没有名为“没有的”的试验方案"},
      {{"setups", "export", "YE3-132M 温升", file}, dir_, 1, file + " 已存在，没有覆盖它"},
      {{"setups", "import", bad}, dir_, 1,
       bad + " 第 5 行“下限”：“冷”不是数字；试验方案没有导入"},
      {{"setups", "import", same}, dir_, 1, "本机已有名为“YE3-132M 温升”的试验方案，没有改变它"},
      {{"setups", "import", dir_ + "missing.csv"}, dir_, 1, "文件或文件夹不存在"},
  };
  for (const Case& c : cases) {
    const CliResult run = Cli(c.args, c.dir);
    EXPECT_EQ(run.code, c.code) << c.args.size() << " " << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << run.out;
  }
  // Nothing changed: the file kept, no database made elsewhere, the one set-up as it was.
  EXPECT_EQ(ReadFile(file), "kept");
  // The commands run in other_ failed before making a database there, so ZEB_DATA.db must still be
  // absent.
  EXPECT_FALSE(std::filesystem::exists(other_ + "ZEB_DATA.db"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "x.csv"));
  std::vector<TestSetup> setups;
  ASSERT_TRUE(ListSetups(db(), &setups, &error)) << error;
  ASSERT_EQ(setups.size(), 1u);
  EXPECT_EQ(setups[0], Sample());
}

// The raw UPDATE bypasses SaveSetup and writes a threshold that the reader rejects. "setups list"
// still prints the sound set-up but exits with 1, leaves the damaged one out of stdout and gives
// one stderr line for it. Exporting the damaged set-up also fails and creates no file.
TEST_F(SetupsCliTest, ADamagedSetUpIsSaidAfterTheOthers) {
  std::string error;
  ASSERT_TRUE(SaveSetup(db(), Sample(), SetupSave::kNew, &error)) << error;
  TestSetup damaged = Sample();
  damaged.name = "坏";
  ASSERT_TRUE(SaveSetup(db(), damaged, SetupSave::kNew, &error)) << error;
  // The value -1 falls outside the accepted range of above 0 and at most 1000 K/h, which matches
  // the message the test expects on standard error.
  db().Exec("UPDATE test_setup SET threshold_k_per_h = -1 WHERE name = '坏'");
  CliResult run = Cli({"setups", "list"}, dir_);
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.out.find("\nYE3-132M 温升\t"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("坏"), std::string::npos) << run.out;
  EXPECT_EQ(run.err,
            "tcscan-cli setups list: 试验方案“坏”已损坏：稳定阈值应大于 0 K/h，最多 1000 K/h\n");
  run = Cli({"setups", "export", "坏", dir_ + "x.csv"}, dir_);
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("已损坏"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "x.csv"));
}

}  // namespace
}  // namespace tcs
