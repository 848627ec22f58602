// tcscan-cli backup: a whole, consistent copy in one file while another process goes on
// committing rows through the program's own connection, and the refusals that leave no file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/core/cli_run.h"
#include "tests/core/store_fixture.h"

namespace tcs {
namespace {

class BackupCliTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    StartDatabase();
    backups_ = dir_ + "backups/";
    std::filesystem::create_directories(backups_);
  }

  void TearDown() override {
    StopWriter();
    StoreTest::TearDown();
  }

  // A second process that inserts one newdata row per commit through the folder's connection, as
  // the window's acquisition does, and writes one byte on a pipe after each commit.
  void StartWriter() {
    db().Close();  // the child opens its own
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    writer_ = fork();
    ASSERT_GE(writer_, 0);
    if (writer_ == 0) {
      close(fds[0]);
      for (long long n = 1;; ++n) {
        const bool stored = ExecSql(db(), "insert into newdata(dtime2, val1) values ('2024-03-05 09:00:00', " +
                                    std::to_string(n) + ")");
        if (!stored || write(fds[1], "+", 1) != 1) _exit(stored ? 0 : 1);
      }
    }
    close(fds[1]);
    commits_ = fds[0];
  }

  // Waits until the writer has committed `count` more rows.
  void WaitForCommits(int count) {
    char byte;
    for (int k = 0; k < count; ++k) ASSERT_EQ(read(commits_, &byte, 1), 1) << "writer ended";
    committed_ += count;
  }

  // Ends the writer; the rows it committed are those it said, and possibly one more.
  void StopWriter() {
    if (writer_ <= 0) return;
    kill(writer_, SIGKILL);
    int status = 0;
    waitpid(writer_, &status, 0);
    char byte;
    while (read(commits_, &byte, 1) == 1) ++committed_;
    close(commits_);
    writer_ = -1;
  }

  static DbRows Query(const std::string& path, const std::string& sql) {
    Database db(path, Database::Use::kOperation);
    return db.SelectAll(sql);
  }

  static std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  std::string backups_;
  pid_t writer_ = -1;
  int commits_ = -1;
  long long committed_ = 0;
};

TEST_F(BackupCliTest, CopyTakenWhileAnotherProcessCommitsIsWholeAndConsistent) {
  // History enough for several steps of the copy (about 12 MB), so that commits fall between
  // them.
  ASSERT_TRUE(ExecSql(db(), 
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000) "
      "insert into olddata(dtime, dtime2, val1, val2, val3, val4, val5, val6, val7, val8, val64) "
      "select '2024-03-05 08:00:00', '2024-03-05 08:00:00', i, i, i, i, i, i, i, i, i from n"));
  StartWriter();
  WaitForCommits(50);
  const long long before = committed_;

  const std::string copy = backups_ + "台架 1.db";
  const CliResult run = RunCliArgs({"backup", copy, "--dir", dir_});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("正在备份数据库>>>>>>[" + copy + "]"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("数据库已备份到 " + copy + "\n"), std::string::npos) << run.out;
  WaitForCommits(50);  // the window's writes went on through the copy and after it
  StopWriter();

  // One file, nothing beside it (no temporary copy, no journal), and a sound database.
  EXPECT_EQ(Names(backups_), std::vector<std::string>({"台架 1.db"}));
  EXPECT_EQ(Query(copy, "PRAGMA integrity_check").rows[0][0], DbValue("ok"));
  EXPECT_EQ(Query(copy, "select count(*), sum(val64) from olddata").rows[0],
            std::vector<DbValue>({"20000", "200010000.0"}));
  // The rows committed before the copy began, and then a prefix of the writer's rows: a moment
  // of the database, not a mix.
  const std::vector<DbValue> rows =
      Query(copy, "select count(*), cast(max(val1) as integer), sum(val1 = ID) from newdata").rows[0];
  const long long copied = std::stoll(rows[0].value_or("0"));
  EXPECT_GE(copied, before);
  EXPECT_LE(copied, committed_);
  EXPECT_EQ(rows[1], rows[0]);
  EXPECT_EQ(rows[2], rows[0]);
  EXPECT_EQ(Query(copy, "select count(*) from config").rows[0][0], DbValue("1"));

  // The folder's database lost nothing to the copy.
  EXPECT_EQ(Query(DatabaseFileIn(AppDir()), "PRAGMA integrity_check").rows[0][0], DbValue("ok"));
  const long long stored = std::stoll(Query(DatabaseFileIn(AppDir()), "select count(*) from newdata")
                                          .rows[0][0]
                                          .value_or("0"));
  EXPECT_GE(stored, committed_ - 1);  // the writer may have been killed between commit and byte
  EXPECT_LE(stored, committed_ + 1);
}

TEST_F(BackupCliTest, RefusalsLeaveNoFileAndReplaceNothing) {
  ASSERT_TRUE(ExecSql(db(), "insert into olddata(dtime, dtime2, val1) values ('t', 't', 1)"));
  db().Close();
  const std::string taken = backups_ + "taken.db";
  std::ofstream(taken) << "yesterday's backup";
  std::filesystem::create_directories(dir_ + "empty");
  const struct {
    std::vector<std::string> args;
    int code;
    std::string said;
  } cases[] = {
      {{"backup", taken, "--dir", dir_}, 1, taken + " 已存在，没有覆盖它；请换一个文件名"},
      {{"backup", backups_, "--dir", dir_}, 1, " 已存在，没有覆盖它"},
      {{"backup", backups_ + "no/such/folder.db", "--dir", dir_}, 1,
       "备份失败，没有留下备份文件：无法在 " + backups_ + "no/such/folder.db 旁边建立文件：文件或文件夹不存在"},
      {{"backup", backups_ + "new.db", "--dir", dir_ + "empty"}, 1, "这里没有测试数据库"},
      {{"backup", "--dir", dir_}, 2, "用法：tcscan-cli backup 文件"},
  };
  for (const auto& c : cases) {
    const CliResult run = RunCliArgs(c.args);
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(Names(backups_), std::vector<std::string>({"taken.db"}));
  }
  EXPECT_EQ(ReadFile(taken), "yesterday's backup");
  EXPECT_TRUE(std::filesystem::is_empty(dir_ + "empty"));
}

}  // namespace
}  // namespace tcs
