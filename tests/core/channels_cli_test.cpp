// tcscan-cli channels export and import run as a user runs them: the round trip of the table,
// and a bad file that changes nothing and names its line and column.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "channels/channel_csv.h"
#include "channels/channel_store.h"
#include "tests/core/store_fixture.h"

namespace tcs {
namespace {

// What one run of the tool left behind: its exit status (-1 when it did not exit normally) and
// everything it wrote to standard output and error.
struct CliRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

class ChannelsCliTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    StartDatabase();
  }

  CliRun Cli(const std::string& args) {
    // The test's connection is closed before each run, so the tool works on the database file
    // while the test holds none of it open.
    db().Close();
    const std::string out = dir_ + "cli.out";
    const std::string err = dir_ + "cli.err";
    // Output goes to files that are read back afterward. Stdin is /dev/null, so any prompt meets
    // end of input. The --dir option always follows the caller's arguments.
    const std::string command = std::string(TCSCAN_CLI_PATH) + " " + args + " --dir '" + dir_ +
                                "' >'" + out + "' 2>'" + err + "' </dev/null";
    const int status = std::system(command.c_str());
    CliRun run;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
  }

  void Write(const std::string& path, const std::string& text) {
    // Binary mode writes the bytes exactly as given, with no newline translation.
    std::ofstream(path, std::ios::binary) << text;
  }
};

TEST_F(ChannelsCliTest, ExportThenImportGivesTheSameTable) {
  ChannelTable table;
  table.MutableRow(1).name = "环境";
  table.MutableRow(1).ambient = true;
  table.MutableRow(17).name = "轴承, 前端";
  table.MutableRow(17).low = 5;
  table.MutableRow(17).high = 95.5;
  table.MutableRow(17).rise_limit = 80;
  table.MutableRow(18).rise_limit = 0.25;
  table.MutableRow(33).ambient = true;  // the ambient is the average of CH1 and CH33
  table.MutableRow(64).shown = false;
  std::string error;
  ASSERT_TRUE(SaveChannelTable(db(), table, &error)) << error;

  const std::string file = dir_ + "通道.csv";
  CliRun run = Cli("channels export '" + file + "'");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, file + "\n");
  EXPECT_EQ(ReadFile(file), ChannelTableCsvText(table));

  // The stored table is emptied first, so the check below passes only if the import restored every
  // row.
  ASSERT_TRUE(SaveChannelTable(db(), ChannelTable(), &error));
  run = Cli("channels import '" + file + "'");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The counts come from the table above: names on CH1 and CH17, limits on CH17 only, rise limits
  // on CH17 and CH18, and ambient channels CH1 and CH33.
  EXPECT_EQ(run.out,
            "通道设置已导入：2 个通道有名称，1 个通道有上下限，2 个通道有温升限值，环境通道 "
            "CH1、CH33\n");
  std::string problem;
  EXPECT_EQ(LoadChannelTable(db(), &problem), table);
  EXPECT_EQ(problem, "");
}

TEST_F(ChannelsCliTest, BadFileOrArgumentsChangeNothing) {
  ChannelTable table;
  table.MutableRow(2).name = "绕组";
  std::string error;
  ASSERT_TRUE(SaveChannelTable(db(), table, &error)) << error;

  const std::string file = dir_ + "bad.csv";
  Write(file, "通道,名称,上限\nCH1,a,\nCH2,b,12x\n");
  CliRun run = Cli("channels import '" + file + "'");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "tcscan-cli channels import: " + file +
                         " 第 3 行“上限”：“12x”不是数字；通道设置没有改变\n");
  Write(file, "通道,名称,温升限值\nCH1,a,80\nCH2,b,-5\n");
  run = Cli("channels import '" + file + "'");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "tcscan-cli channels import: " + file +
                         " 第 3 行“温升限值”：不能小于 0（填的是 -5）；通道设置没有改变\n");
  run = Cli("channels import '" + dir_ + "missing.csv'");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("文件或文件夹不存在"), std::string::npos) << run.err;
  run = Cli("channels export '" + dir_ + "no/such/folder.csv'");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("文件或文件夹不存在"), std::string::npos) << run.err;
  // Usage errors, whether a missing or an unknown subcommand, exit with 2 instead of the 1 of a
  // failed run.
  run = Cli("channels");
  EXPECT_EQ(run.exit_code, 2);
  run = Cli("channels show x");
  EXPECT_EQ(run.exit_code, 2);

  std::string problem;
  // After every refusal above, the stored table is still the one saved at the start.
  EXPECT_EQ(LoadChannelTable(db(), &problem), table);

  // A damaged table is not exported as if it were empty.
  {
    // This write goes through a separate connection in its own scope, so it closes before the tool
    // runs. The unparsable high limit makes the stored table unreadable.
    Database db(DatabaseFileIn(AppDir()), Database::Use::kOperation);
    db.Exec("UPDATE channel_setting SET high = 'hot' WHERE channel = 2");
  }
  run = Cli("channels export '" + dir_ + "out.csv'");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("CH2 上限：“hot”不是数字"), std::string::npos) << run.err;
  // The export is refused, so out.csv is expected to read back as the missing marker and not as an
  // empty table.
  EXPECT_EQ(ReadFile(dir_ + "out.csv"), "<missing>");
}

}  // namespace
}  // namespace tcs
