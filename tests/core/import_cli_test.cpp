// tcscan-cli import and alarms: exit codes, reasons on standard error, Ctrl+C as the stop
// button, and the same rows and log lines as the core gives the window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim/files.h"
#include "store/database.h"
#include "support/codepage.h"
#include "tests/core/cli_run.h"
#include "tests/core/log_fixture.h"

namespace tcs {
namespace {

using CliRun = CliResult;

// Runs tcscan-cli with the arguments; when interrupt_on is not empty, sends SIGINT once that
// text has appeared on its standard output.
CliRun RunCli(const std::vector<std::string>& args, const std::string& interrupt_on = "") {
  // SIGINT is the signal a terminal sends for Ctrl+C, so tests that pass interrupt_on exercise the
  // command's stop path rather than a crash or kill.
  return RunCliArgs(args, interrupt_on, SIGINT);
}

// Each test gets an app folder, passed as --dir and where the database and the Log folder appear,
// and a drive folder holding the input files, both under the fixture's dir_.
class ImportCliTest : public LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    // Because the stamps are real time, Lines() below cuts the prefix off instead of comparing it.
    SetLogClock({});  // the command runs on the real clock
    app_ = dir_ + "app/";
    drive_ = dir_ + "drive/";
    std::filesystem::create_directories(app_);
    std::filesystem::create_directories(drive_);
  }
  void Write(const std::string& path, const std::string& bytes) {
    // Parent folders are made first so that nested names such as "bad/INFORMATION.BIN" can be
    // written; a failed write ends the test at once.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string error;
    ASSERT_TRUE(sim::WriteBytes(path, bytes, &error)) << error;
  }
  static std::string Records(int count) {
    sim::SimOptions values;
    values.modules = 2;
    return sim::MakeRecordFile(values, {2023, 5, 6, 10, 20, 30}, 1, count);
  }
  // The rows of a query on the program folder's database.
  DbRows Query(const std::string& sql) {
    // A fresh connection per query, so it sees whatever the child process committed before it
    // exited.
    Database db(app_ + "ZEB_DATA.db", Database::Use::kOperation);
    return db.SelectAll(sql);
  }
  // The lines of a log of the program folder, written today, without their time prefixes.
  std::vector<std::string> Lines(const std::string& name) {
    std::vector<std::string> lines;
    if (!std::filesystem::exists(app_ + "Log")) return lines;
    for (const auto& e : std::filesystem::recursive_directory_iterator(app_ + "Log")) {
      const std::string file = e.path().filename().string();
      // The name must end in "__" + name + ".log", and the 6 counts "__" and ".log"; so
      // Lines("log") needs at least 9 characters and does not pick up a file ending
      // "__indata.log", whose last 9 are "ndata.log".
      if (file.size() < name.size() + 6 ||
          file.substr(file.size() - name.size() - 6) != "__" + name + ".log")
        continue;
      const std::string text = ReadFile(e.path().string());
      size_t start = 0;
      // Splits on CRLF; a last piece without CRLF is not returned.
      for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start + 26, end - start - 26));  // "[…:zzz] " is 26 bytes
      }
    }
    return lines;
  }
  std::string app_, drive_;
};

TEST_F(ImportCliTest, ImportsAFolderAsTheWindowDoes) {
  Write(drive_ + "INFORMATION.BIN", sim::MakeInformationFile(2, 1));
  Write(drive_ + "0001.BIN", Records(7));
  const CliRun run = RunCli({"import", drive_, "--dir", app_});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  EXPECT_NE(run.out.find("开始导入文件: " + drive_ + "0001.BIN"), std::string::npos);
  EXPECT_NE(run.out.find("导入完成。"), std::string::npos);
  const DbRows rows = Query("select dtime, val1, val16, val17 from olddata order by ID");
  ASSERT_EQ(rows.rows.size(), 7u);
  EXPECT_EQ(*rows.rows[0][0], "2023-05-06 10:20:30");
  // With two modules the readings fill val1 to val16 only, so val17 stays NULL.
  EXPECT_FALSE(rows.rows[0][3].has_value());
  EXPECT_EQ(Lines("indata").size(), 7u);
  EXPECT_EQ(Lines("indata")[0].substr(0, 29), "00000001,2023-05-06 10:20:30,");
  // One "log" line per committed file.
  EXPECT_EQ(Lines("log").size(), 1u);
}

TEST_F(ImportCliTest, AFailedFolderExitsWithItsName) {
  Write(drive_ + "ok/0001.BIN", Records(2));
  // A 100-byte zero information file fails the "bad" folder, while "ok" still stores its 2
  // records, so rows exist even though the command exits 1.
  Write(drive_ + "bad/INFORMATION.BIN", std::string(100, '\0'));
  Write(drive_ + "bad/0002.BIN", Records(2));
  const CliRun run = RunCli({"import", drive_, "--dir", app_});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("文件夹 " + drive_ + "bad/ 导入失败："), std::string::npos) << run.err;
  EXPECT_EQ(Query("select * from olddata").rows.size(), 2u);
  // Lines() returns raw log bytes, so the expected text is converted to code page 936 first.
  EXPECT_EQ(Lines("except"), std::vector<std::string>{Utf8ToCp936("文件夹异常,导入失败")});

  const CliRun missing = RunCli({"import", drive_ + "nothing", "--dir", app_});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find(drive_ + "nothing"), std::string::npos) << missing.err;
  // A missing folder argument gives 2, apart from the 1 of a failed import.
  EXPECT_EQ(RunCli({"import", "--dir", app_}).code, 2);  // no folder
}

TEST_F(ImportCliTest, ASecondImportSkipsTheRecordsAlreadyThereAndSaysHowMany) {
  Write(drive_ + "0001.BIN", Records(7));
  const CliRun first = RunCli({"import", drive_, "--dir", app_});
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_NE(first.out.find("共导入 1 个文件、7 条记录。\n"), std::string::npos) << first.out;
  // Every record is already in olddata; skipping them is still a success, exit 0.
  const CliRun again = RunCli({"import", drive_, "--dir", app_});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_NE(again.out.find("共导入 1 个文件、0 条记录，跳过 7 条已在历史记录中的记录。\n"),
            std::string::npos)
      << again.out;
  EXPECT_NE(again.out.find("已跳过 7 条"), std::string::npos) << again.out;
  EXPECT_EQ(Query("select * from olddata").rows.size(), 7u);
}

TEST_F(ImportCliTest, AnInformationFileThatCannotBeAppliedFailsTheCommand) {
  // Makes the database; an empty folder imports nothing, which is an error.
  ASSERT_EQ(RunCli({"import", drive_, "--dir", app_}).code, 1);
  Write(drive_ + "INFORMATION.BIN", sim::MakeInformationFile(8, 1));
  Write(drive_ + "0001.BIN", Records(3));
  // another program holds the write lock past the timeout
  Database other(app_ + "ZEB_DATA.db", Database::Use::kOperation);
  other.Exec("BEGIN IMMEDIATE");
  const CliRun run = RunCli({"import", drive_, "--dir", app_});
  // Released before the queries below, which would otherwise wait on the same lock.
  other.Close();
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("文件夹 " + drive_ + " 导入失败："), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("INFORMATION.BIN"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("database is locked"), std::string::npos) << run.err;
  EXPECT_EQ(Query("select * from olddata").rows.size(), 0u);
  // The config row still holds 1 and 1: the information file's values were not applied, and no
  // records were stored under the old configuration.
  EXPECT_EQ(Query("select modecnt, pointcnt from config").rows,
            (std::vector<std::vector<DbValue>>{{"1", "1"}}));
}

TEST_F(ImportCliTest, InterruptStopsAndKeepsTheFilesBefore) {
  Write(drive_ + "0001.BIN", Records(3));
  // 200000 records keep the second file busy long enough that SIGINT, sent once "0002.BIN" shows
  // on standard output, lands during its import; its rows go back and the first file's 3 stay.
  Write(drive_ + "0002.BIN", Records(200000));
  const CliRun run = RunCli({"import", drive_, "--dir", app_}, "0002.BIN");
  EXPECT_NE(run.code, 0);
  EXPECT_NE(run.err.find("导入已停止"), std::string::npos) << run.err;
  EXPECT_EQ(Query("select * from olddata").rows.size(), 3u);
  // Only the first file reached its commit, hence a single "log" line.
  EXPECT_EQ(Lines("log").size(), 1u);
}

TEST_F(ImportCliTest, AlarmsWriteTheWarningLines) {
  const std::string file = drive_ + "ALARM.BIN";
  Write(file, sim::MakeAlarmFile(sim::SampleAlarms({2024, 1, 1, 0, 0, 0}, 60, 5, 2)));
  const CliRun run = RunCli({"alarms", file, "--dir", app_});
  EXPECT_EQ(run.code, 0) << run.err;
  // The box names the log file that holds the lines.
  const size_t folder = run.out.find("报警文件处理完成,请在'" + app_ + "Log/");
  ASSERT_NE(folder, std::string::npos) << run.out;
  const size_t name_end = run.out.find("__warning.log文件", folder);
  ASSERT_NE(name_end, std::string::npos) << run.out;
  const std::string quoted = run.out.substr(folder, name_end - folder);
  const std::string log_folder = quoted.substr(quoted.find('\'') + 1,
                                               quoted.rfind('\'') - quoted.find('\'') - 1);
  const std::string day = quoted.substr(quoted.find("查看生成的") + std::string("查看生成的").size());
  EXPECT_TRUE(std::filesystem::exists(log_folder + "/" + day + "__warning.log")) << run.out;
  const std::vector<std::string> lines = Lines("warning");
  ASSERT_EQ(lines.size(), 5u);
  // Lines are code page 936 bytes, converted to UTF-8 here; 44 bytes is 21 for the time and "; ",
  // 10 for "通道:1; " (6 for 通道 in UTF-8) and 13 for "报警信息:".
  EXPECT_EQ(Cp936ToUtf8(lines[0]).substr(0, 44), "2024-01-01 00:00:00; 通道:1; 报警信息:");

  const CliRun missing = RunCli({"alarms", drive_ + "none.bin", "--dir", app_});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find(drive_ + "none.bin"), std::string::npos) << missing.err;
  // A file that cannot be opened exits 1 and shows no completion text.
  EXPECT_EQ(missing.out.find("报警文件处理完成"), std::string::npos);
}

TEST_F(ImportCliTest, JunkIsRefusedAndTheAlarmFileLeftAlone) {
  // 1,000 random bytes named as a record file: nothing stored, and the command fails.
  std::string random(1000, '\0');
  // A fixed seed makes the same bytes on every run; 1000 bytes hold 3 whole 267-byte records (801)
  // plus 199 left over, which the output reports as "共 3 条记录".
  uint32_t x = 7;
  for (char& c : random) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  Write(drive_ + "junk/0001.BIN", random);
  const CliRun junk = RunCli({"import", drive_ + "junk", "--dir", app_});
  EXPECT_EQ(junk.code, 1) << junk.err;
  EXPECT_NE(junk.out.find("没有导入任何记录文件。\n以下 1 个文件不是记录文件"), std::string::npos)
      << junk.out;
  EXPECT_NE(junk.out.find(drive_ + "junk/0001.BIN（共 3 条记录）"), std::string::npos) << junk.out;
  EXPECT_NE(junk.out.find("共导入 0 个文件、0 条记录，1 个文件不是记录文件。"), std::string::npos)
      << junk.out;
  EXPECT_NE(junk.err.find("没有导入任何记录：找到的 1 个文件都不是记录文件"), std::string::npos)
      << junk.err;
  EXPECT_EQ(Query("select * from olddata").rows.size(), 0u);

  // The drive's root: its data folder and its alarm file. The records, all of them, and only
  // them; the junk beside them is named and the command succeeds.
  Write(drive_ + "DATA/INFORMATION.BIN", sim::MakeInformationFile(4, 0));
  {
    sim::SimOptions values;
    values.modules = 4;
    Write(drive_ + "DATA/0001.BIN", sim::MakeRecordFile(values, {2024, 1, 1, 0, 0, 0}, 1, 600));
  }
  Write(drive_ + "ALARM.BIN",
        sim::MakeAlarmFile(sim::SampleAlarms({2024, 1, 1, 0, 0, 0}, 60, 20, 4)));
  const CliRun root = RunCli({"import", drive_, "--dir", app_});
  EXPECT_EQ(root.code, 0) << root.err;
  EXPECT_TRUE(root.err.empty()) << root.err;
  EXPECT_EQ(Query("select * from olddata").rows.size(), 600u);
  // Every stored row has a dtime in that hour, so no row came from the alarm file.
  EXPECT_EQ(Query("select * from olddata where dtime not like '2024-01-01 00:%'").rows.size(), 0u);
  EXPECT_NE(root.out.find("以下报警文件不作为记录导入（请用“报警日志转换”查看）：\n    " + drive_ +
                          "ALARM.BIN\n"),
            std::string::npos)
      << root.out;
  EXPECT_NE(
      root.out.find("共导入 1 个文件、600 条记录，1 个文件不是记录文件，1 个报警文件未导入。"),
      std::string::npos)
      << root.out;
}

TEST_F(ImportCliTest, AlarmsRefuseOtherFilesAndWriteEachAlarmOnce) {
  const std::string text = drive_ + "readme.bin";
  // A text file given to alarms exits 1 with the refusal on standard error.
  Write(text, "这不是报警文件,只是一段说明文字。\r\n第二行。\r\n第三行,还是文字。\r\n");
  const CliRun refused = RunCli({"alarms", text, "--dir", app_});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("文件 " + text + " 不是报警文件,未写入任何内容。"), std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.out.find("报警文件处理完成"), std::string::npos) << refused.out;

  const std::string records = drive_ + "0001.BIN";
  Write(records, Records(10));
  // A record file is refused the same way, and no warning line appears.
  const CliRun record_file = RunCli({"alarms", records, "--dir", app_});
  EXPECT_EQ(record_file.code, 1);
  EXPECT_NE(record_file.err.find("不是报警文件"), std::string::npos) << record_file.err;
  EXPECT_TRUE(Lines("warning").empty());

  const std::string alarms = drive_ + "ALARM.BIN";
  Write(alarms, sim::MakeAlarmFile(sim::SampleAlarms({2024, 1, 1, 0, 0, 0}, 60, 20, 4)));
  const CliRun first = RunCli({"alarms", alarms, "--dir", app_});
  EXPECT_EQ(first.code, 0) << first.err;
  EXPECT_NE(first.out.find("已写入 20 条报警记录。"), std::string::npos) << first.out;
  // The second run writes nothing new and says all 20 are already logged; the log still holds
  // exactly 20 lines.
  const CliRun again = RunCli({"alarms", alarms, "--dir", app_});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_NE(again.out.find("文件中的 20 条报警记录都已在报警日志中,未重复写入"), std::string::npos)
      << again.out;
  EXPECT_EQ(Lines("warning").size(), 20u);
}

}  // namespace
}  // namespace tcs
