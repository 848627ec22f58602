// tcscan-cli export-history and delete-history run as a user runs them: exit status, what they
// print, the file they write and the rows they delete.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/csv_writer.h"
#include "tests/core/store_fixture.h"

namespace tcs {
namespace {

// Results of one command run; exit_code stays -1 unless the process ended by exiting, so a crash
// is never read as a status of 0, 1 or 2.
struct CliRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

class HistoryCliTest : public StoreTest {
 protected:
  void SetUp() override {
    // The database is created here so that each test can insert olddata rows before the command
    // reads them.
    StoreTest::SetUp();
    StartDatabase();
  }

  // Runs tcscan-cli with the arguments (already quoted) on this program folder.
  CliRun Cli(const std::string& args) {
    db().Close();  // the command is another process on the same file
    const std::string out = dir_ + "cli.out";
    const std::string err = dir_ + "cli.err";
    // The program folder is passed with --dir, stdout and stderr go to files in that folder for
    // the checks, and stdin comes from /dev/null so the command can never wait on input.
    const std::string command = std::string(TCSCAN_CLI_PATH) + " " + args + " --dir '" + dir_ +
                                "' >'" + out + "' 2>'" + err + "' </dev/null";
    const int status = std::system(command.c_str());
    CliRun run;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
  }

  // The error_code overload makes a missing export folder give an empty list instead of throwing,
  // which EmptyHistoryIsNoSuccess relies on.
  std::vector<std::string> ExportFiles() const {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::u8path(dir_ + "导出数据"), ec)) {
      files.push_back(entry.path().u8string());
    }
    return files;
  }
};

// The heading has 67 fields: ID, the two times, then CH1 to CH64. Row 1 has an empty field for
// val2, and val3 = 3 prints as "3.0". Row 2 has no values, so it ends after its three leading
// fields.
TEST_F(HistoryCliTest, ExportWritesTheSameFileAsTheWindow) {
  ASSERT_TRUE(ExecSql(db(), "insert into olddata(dtime,dtime2,val1,val3) values ('t1','u1',1.5,3)"));
  ASSERT_TRUE(ExecSql(db(), "insert into olddata(dtime,dtime2) values ('t2','u2')"));
  const CliRun run = Cli("export-history");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> files = ExportFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(files[0].find("_历史明细记录.csv"), std::string::npos);
  EXPECT_NE(run.out.find("正在导出历史记录>>>>>>[" + files[0] + "]"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("100% (2/2)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("导出历史明细记录成功.\n文件: " + files[0]), std::string::npos);
  // The last line of output is the written file's path, so a script can take it from the end.
  EXPECT_EQ(run.out.substr(run.out.size() - files[0].size() - 1), files[0] + "\n");
  const std::vector<std::vector<std::string>> rows = ParseCsv(ReadFile(files[0]));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].size(), 67u);
  EXPECT_EQ(rows[0][1], "记录时间");
  EXPECT_EQ(rows[1], std::vector<std::string>({"1", "t1", "u1", "1.5", "", "3.0"}));
  EXPECT_EQ(rows[2], std::vector<std::string>({"2", "t2", "u2"}));
}

// An empty history exits 1, with the notice on stdout and the reason on stderr, and leaves the
// export folder with no files.
TEST_F(HistoryCliTest, EmptyHistoryIsNoSuccess) {
  const CliRun run = Cli("export-history");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("无历史记录可以导出."), std::string::npos);
  EXPECT_NE(run.err.find("没有历史记录"), std::string::npos);
  EXPECT_TRUE(ExportFiles().empty());
}

// The export folder cannot be made: the folder and the reason, and no success.
TEST_F(HistoryCliTest, FolderThatCannotBeMadeIsNoSuccess) {
  ASSERT_TRUE(ExecSql(db(), "insert into olddata(dtime,dtime2,val1) values ('t1','u1',1)"));
  { std::ofstream(std::filesystem::u8path(dir_ + "导出数据")) << "in the way"; }
  const CliRun run = Cli("export-history");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find(dir_ + "导出数据"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("同名的文件已存在"), std::string::npos) << run.err;
}

// Without --yes the command exits 2 and keeps the row; with --yes it exits 0 and empties olddata.
TEST_F(HistoryCliTest, DeletionNeedsYes) {
  ASSERT_TRUE(ExecSql(db(), "insert into olddata(dtime,dtime2,val1) values ('t1','u1',1)"));
  CliRun run = Cli("delete-history");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("--yes"), std::string::npos);
  EXPECT_EQ(Scalar("select count(*) from olddata"), "1");

  run = Cli("delete-history --yes");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "历史记录清除成功\n");
  EXPECT_EQ(Scalar("select count(*) from olddata"), "0");
}

TEST_F(HistoryCliTest, UnknownArgumentsAreRefused) {
  // Any extra argument gives the same status 2 as a missing --yes.
  EXPECT_EQ(Cli("export-history extra").exit_code, 2);
  EXPECT_EQ(Cli("delete-history --yes --all").exit_code, 2);
}

}  // namespace
}  // namespace tcs
