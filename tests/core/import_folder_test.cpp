// The record import of a folder: information first, the name and path rules, the rows and
// log lines of each file, one transaction per file, stop, failures and links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "import/byte_source.h"
#include "import/information_file.h"
#include "import/record_format.h"
#include "import/record_import.h"
#include "support/status_recorder.h"
#include "sim/files.h"
#include "tests/core/store_fixture.h"

namespace tcs {
namespace {

namespace fs = std::filesystem;

class ImportFolderTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    StartDatabase();
    ASSERT_TRUE(config_.Load(db()));  // the default row: 1 module, one decimal
    drive_ = dir_ + "drive/";
    fs::create_directories(drive_);
  }

  // A record file of `count` records, reading c of record i = first + i + c / 100.
  static std::string Records(int count, double first = 20.0,
                             sim::RecordTime start = {2023, 5, 6, 10, 20, 30}) {
    sim::SimOptions values;
    values.modules = 8;
    values.decimals_code = 1;
    values.value_fn = [first](int c, int i) { return first + i + c / 100.0; };
    return sim::MakeRecordFile(values, start, 1, count);
  }
  void Write(const std::string& relative, const std::string& bytes) {
    const fs::path path = drive_ + relative;
    fs::create_directories(path.parent_path());
    std::string error;
    ASSERT_TRUE(sim::WriteBytes(path.string(), bytes, &error)) << error;
  }
  long long Count(const std::string& where = "") {
    return std::stoll(Scalar("select count(*) from olddata " + where));
  }

  // The import with the folder's configuration cache, on the pinned clock unless options say.
  ImportOutcome Import(StatusRecorder& status, ImportOptions options = {}) {
    if (!options.clock.now) options.clock = clock_;
    return ImportFolder(db(), drive_, status, config_, options);
  }

  ConfigCache config_;
  std::string drive_;
};

TEST_F(ImportFolderTest, InformationFirstThenEachRecordAsARowWithItsLogLines) {
  // "A.BIN" is listed before "information.bin": the information still comes first.
  Write("A.BIN", Records(3));
  Write("information.bin", sim::MakeInformationFile(2, 1));
  StatusRecorder status;
  const ImportOutcome outcome = Import(status);
  EXPECT_TRUE(outcome.Succeeded());
  EXPECT_EQ(outcome.files_imported, 1);
  EXPECT_EQ(config_.module_count.load(), 2);
  EXPECT_EQ(config_.point_count.load(), 2);
  EXPECT_EQ(Scalar("select modecnt || '/' || pointcnt from config"), "2/2");

  const std::string path = drive_ + "A.BIN";
  EXPECT_EQ(status.Lines(),
            (std::vector<std::string>{"text:开始导入文件: " + path, "reset", "progress:3", "step:1",
                                      "step:1", "step:1", "close", "message:导入完成。"}));
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(Scalar("select dtime || '|' || dtime2 || '|' || val1 || '|' || val16 || '|' || "
                   "typeof(val16) || '|' || ifnull(val17, 'null') from olddata where ID = 2"),
            "2023-05-06 10:20:31|2024-03-05 09:07:02|21.0|21.15|real|null");

  const std::vector<std::string> indata = LogLines("indata");
  ASSERT_EQ(indata.size(), 3u);
  EXPECT_EQ(indata[0],
            "00000001,2023-05-06 10:20:30,20.00,20.01,20.02,20.03,20.04,20.05,20.06,20.07,20.08,"
            "20.09,20.10,20.11,20.12,20.13,20.14,20.15,");
  const std::vector<std::string> log = LogLines("log");
  ASSERT_EQ(log.size(), 1u);
  const std::string prefix = "花费时间秒：";
  ASSERT_EQ(log[0].compare(0, prefix.size(), prefix), 0) << log[0];
  const std::string seconds = log[0].substr(prefix.size());
  EXPECT_EQ(seconds.find_first_not_of("0123456789."), std::string::npos) << seconds;
  EXPECT_TRUE(LogLines("except").empty());
}

TEST_F(ImportFolderTest, RowsEqualThoseOfTheLiteralStatementText) {
  // Values whose decimal texts are awkward for binary numbers, negatives, the no-value and a
  // huge one.
  sim::SimOptions values;
  values.modules = 8;
  values.decimals_code = 1;
  values.value_fn = [](int c, int i) {
    const double v[] = {0.1, -0.05, 2.675, -1000, 1e30, 123.455, -0.004, 99.995};
    return v[(c + i) % 8] * (c % 3 == 0 ? 1 : -1);
  };
  Write("0001.BIN", sim::MakeRecordFile(values, {2024, 1, 1, 0, 0, 0}, 7, 20));
  for (int point_count : {2, 1}) {
    config_.point_count = point_count;
    config_.module_count = 8;
    ASSERT_TRUE(ExecSql(db(), "delete from olddata"));
    StatusRecorder status;
    ASSERT_TRUE(Import(status).Succeeded());

    // The same records through the statement text itself, into a second database.
    const std::string other = dir_ + "literal.db";
    fs::remove(other);
    Database literal(other, Database::Use::kOperation);
    literal.Exec(Scalar("select sql from sqlite_master where name = 'olddata'"));
    const std::string file = sim::MakeRecordFile(values, {2024, 1, 1, 0, 0, 0}, 7, 20);
    for (size_t at = 0; at + kRecordSize <= file.size(); at += kRecordSize) {
      DecodedRecord r;
      DecodeRecord(reinterpret_cast<const uint8_t*>(file.data()) + at, 64,
                   ReadingPlaces(point_count), &r);
      std::string sql = " insert into olddata(dtime,";
      for (int k = 1; k <= 64; ++k) sql += "val" + std::to_string(k) + ",";
      sql += "dtime2) values ('" + r.time + "',";
      for (const std::string& reading : r.readings) sql += reading + ",";
      sql += "'2024-03-05 09:07:02')";
      literal.Exec(sql);
    }
    literal.Close();
    ASSERT_TRUE(ExecSql(db(), "attach database '" + other + "' as literal"));
    std::string columns = "dtime,dtime2";
    for (int k = 1; k <= 64; ++k)
      columns += ",val" + std::to_string(k) + ",typeof(val" + std::to_string(k) + ")";
    EXPECT_EQ(Scalar("select count(*) from (select " + columns +
                     " from main.olddata except select " + columns + " from literal.olddata)"),
              "0");
    EXPECT_EQ(Scalar("select count(*) from literal.olddata"), "20");
    ASSERT_TRUE(ExecSql(db(), "detach database literal"));
  }
}

TEST_F(ImportFolderTest, NamesAndWholePathsDecideWhatAFileIs) {
  Write("DATA.bin", Records(1));
  Write("INFORMATION.BIN.OLD", sim::MakeInformationFile(3, 0));  // information, not records
  Write("notes.txt", Records(1));                                // neither
  Write("X.BIN/readme.txt", Records(2, 30.0));  // a record file by the folder's name
  Write("sub/INFORMATION.BIN/any.dat", sim::MakeInformationFile(4, 1));  // information
  StatusRecorder status;
  const ImportOutcome outcome = Import(status);
  EXPECT_TRUE(outcome.Succeeded());
  EXPECT_EQ(outcome.files_imported, 2);
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(Count("where val24 is not null"), 3);  // 3 modules from INFORMATION.BIN.OLD
  EXPECT_EQ(config_.module_count.load(), 4);                // the subfolder's came later
  // Files of the chosen folder, then its subfolders; one close and one box at the very end.
  std::vector<std::string> texts;
  for (const std::string& line : status.Lines())
    if (line.rfind("text:", 0) == 0 || line == "close" || line.rfind("message:", 0) == 0)
      texts.push_back(line);
  EXPECT_EQ(texts, (std::vector<std::string>{"text:开始导入文件: " + drive_ + "DATA.bin",
                                             "text:开始导入文件: " + drive_ + "X.BIN/readme.txt",
                                             "close", "message:导入完成。"}));
}

// Entries whose name is "." or ".." with spaces around are passed over; other blanks beside the
// dots make a real folder, searched like any other.
TEST_F(ImportFolderTest, DotNamesWithSpacesAreSkippedOtherNamesSearched) {
  Write(" .. /A.BIN", Records(1));
  Write("  ./B.BIN", Records(1));
  Write("\t../C.BIN", Records(2, 30.0));
  Write(".\n/D.BIN", Records(3, 40.0));
  StatusRecorder status;
  const ImportOutcome outcome = Import(status);
  EXPECT_TRUE(outcome.Succeeded());
  EXPECT_EQ(outcome.files_imported, 2);
  EXPECT_EQ(Count(), 5);
}

TEST_F(ImportFolderTest, PartialRecordsEmptyFilesAndModuleCounts) {
  Write("A.BIN", Records(2) + std::string(66, '\x7f'));  // 600 bytes: two rows
  Write("B.BIN", "");                                    // 0 bytes: an empty commit
  config_.module_count = 0;
  StatusRecorder status;
  EXPECT_TRUE(Import(status).Succeeded());
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(Count("where val1 is null and dtime2 = '2024-03-05 09:07:02'"), 2);
  EXPECT_EQ(LogLines("log").size(), 2u);
  EXPECT_EQ(LogLines("indata")[0], "00000001,2023-05-06 10:20:30,");
  const std::vector<std::string> lines = status.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "progress:0"), lines.end());
}

TEST_F(ImportFolderTest, ModuleCountAboveEightFailsEveryFileAndReportsIt) {
  Write("INFORMATION.BIN", sim::MakeInformationFile(9, 0));
  Write("0001.BIN", Records(3));
  Write("0002.BIN", "");  // not reached: the folder's search ended at the first failure
  Write("sub/0003.BIN", Records(1));
  StatusRecorder status;
  const ImportOutcome outcome = Import(status);
  EXPECT_EQ(config_.module_count.load(), 9);
  EXPECT_EQ(Count(), 0);
  EXPECT_FALSE(outcome.completed);
  ASSERT_EQ(outcome.failures.size(), 1u);
  EXPECT_EQ(outcome.failures[0].folder, drive_);
  EXPECT_NE(outcome.failures[0].reason.find("val65"), std::string::npos);
  EXPECT_EQ(LogLines("except"), std::vector<std::string>{"文件夹异常,导入失败"});
  EXPECT_TRUE(LogLines("log").empty());
  // The window is not left behind: it closes and a box says what failed.
  EXPECT_EQ(status.Lines().back(), "progress:3");
  ReportImportEnd(outcome, status);
  const std::vector<std::string> lines = status.Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "close");
  EXPECT_EQ(lines.back(), "message:" + ImportFailureText(outcome));
  EXPECT_NE(lines.back().find(drive_), std::string::npos);
  EXPECT_FALSE(status.Model().Exists());
}

TEST_F(ImportFolderTest, ShortInformationFileFailsItsFolderOnly) {
  Write("INFORMATION.BIN", std::string(100, '\0'));
  Write("0001.BIN", Records(1));
  Write("sub/0002.BIN", Records(2));  // the failed folder's subfolders are not searched
  Write("../drive2/0003.BIN", Records(1));
  StatusRecorder status;
  ImportOutcome outcome = Import(status);
  EXPECT_EQ(Count(), 0);
  ASSERT_EQ(outcome.failures.size(), 1u);
  EXPECT_EQ(status.Lines(), std::vector<std::string>{});  // the failure came before any request
  ReportImportEnd(outcome, status);
  EXPECT_EQ(status.Lines().size(), 2u);

  // A failing subfolder: the parent goes on, and the end is still reached.
  fs::rename(drive_ + "INFORMATION.BIN", drive_ + "sub/INFORMATION.BIN");
  StatusRecorder again;
  outcome = Import(again);
  EXPECT_TRUE(outcome.completed);
  ASSERT_EQ(outcome.failures.size(), 1u);
  EXPECT_EQ(outcome.failures[0].folder, drive_ + "sub/");
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(LogLines("except").size(), 2u);
  EXPECT_FALSE(outcome.Succeeded());
}

TEST_F(ImportFolderTest, StopDuringTheSecondFileKeepsTheFirstOnly) {
  Write("0001.BIN", Records(5));
  Write("0002.BIN", Records(50, 20.0, {2023, 5, 7, 0, 0, 0}));
  Write("0003.BIN", Records(5, 20.0, {2023, 5, 8, 0, 0, 0}));
  StatusRecorder status;
  int steps_of_second = -1;
  status.PressStopWhen([&](size_t, const std::string& line) {
    if (line.find("0002.BIN") != std::string::npos) steps_of_second = 0;
    return steps_of_second >= 0 && line == "step:1" && ++steps_of_second == 20;
  });
  const ImportOutcome outcome = Import(status);
  EXPECT_TRUE(outcome.stopped);
  EXPECT_FALSE(outcome.completed);
  EXPECT_EQ(outcome.files_imported, 1);
  EXPECT_EQ(Count(), 5);
  EXPECT_EQ(LogLines("log").size(), 1u);
  // The lines stay, and one more says that the rows of the second file went back.
  const std::vector<std::string> indata = LogLines("indata");
  ASSERT_EQ(indata.size(), 26u);
  EXPECT_EQ(indata.back(), RolledBackLine(drive_ + "0002.BIN", 20));
  EXPECT_EQ(status.Lines().back(), "step:1");  // no close and no box after a stop
  EXPECT_TRUE(LogLines("except").empty());

  // The next import (its own status and flag) runs normally.
  ASSERT_TRUE(ExecSql(db(), "delete from olddata"));
  StatusRecorder next;
  EXPECT_TRUE(Import(next).Succeeded());
  EXPECT_EQ(Count(), 60);
}

TEST_F(ImportFolderTest, StopAtTheLastRecordKeepsThatFileAndEnds) {
  Write("0001.BIN", Records(4));
  Write("0002.BIN", Records(4));
  StatusRecorder status;
  status.PressStopWhen([](size_t n, const std::string&) { return n == 7; });  // 4th step
  const ImportOutcome outcome = Import(status);
  EXPECT_TRUE(outcome.stopped);
  EXPECT_EQ(Count(), 4);
  EXPECT_EQ(LogLines("log").size(), 1u);
  EXPECT_EQ(status.Lines().size(), 7u);  // the second file is never announced
}

// Reads `good` bytes, then fails as a pulled drive does.
class PulledDrive : public ByteSource {
 public:
  PulledDrive(std::unique_ptr<ByteSource> file, uint64_t good)
      : file_(std::move(file)), left_(good) {}
  uint64_t Size() const override { return file_->Size(); }
  size_t Read(uint8_t* buffer, size_t n) override {
    if (left_ == 0) throw ImportError("读取文件出错：Input/output error");
    const size_t got = file_->Read(buffer, n < left_ ? n : static_cast<size_t>(left_));
    left_ -= got;
    return got;
  }

 private:
  std::unique_ptr<ByteSource> file_;
  uint64_t left_;
};

TEST_F(ImportFolderTest, AReadErrorOrAFileCutShortRollsThatFileBack) {
  Write("0001.BIN", Records(3));
  Write("0002.BIN", Records(400, 20.0, {2023, 5, 7, 0, 0, 0}));
  Write("0003.BIN", Records(3, 20.0, {2023, 5, 8, 0, 0, 0}));
  ImportOptions options;
  options.open = [](const std::string& path) -> std::unique_ptr<ByteSource> {
    auto file = OpenFileSource(path);
    if (path.find("0002") == std::string::npos) return file;
    return std::make_unique<PulledDrive>(std::move(file), 300 * kRecordSize + 100);
  };
  StatusRecorder status;
  ImportOutcome outcome = Import(status, options);
  EXPECT_EQ(Count(), 3);  // the first file; nothing of the second; the folder ended there
  ASSERT_EQ(outcome.failures.size(), 1u);
  EXPECT_NE(outcome.failures[0].reason.find("Input/output error"), std::string::npos);
  EXPECT_EQ(LogLines("except"), std::vector<std::string>{"文件夹异常,导入失败"});
  EXPECT_EQ(LogLines("log").size(), 1u);
  // The lines of the 300 records written before the error are followed by the word that
  // they were not kept.
  const std::vector<std::string> indata = LogLines("indata");
  ASSERT_EQ(indata.size(), 3u + 300u + 1u);
  EXPECT_EQ(indata.back(), RolledBackLine(drive_ + "0002.BIN", 300));
  // The folder's connection comes back by itself.
  EXPECT_TRUE(ExecSql(db(), "update config set pointcnt = 1"));

  // The file shrinks after it was opened and counted (a drive pulled out): a short read.
  ASSERT_TRUE(ExecSql(db(), "delete from olddata"));
  StatusRecorder cut;
  const std::string second = drive_ + "0002.BIN";
  cut.PressStopWhen([&](size_t, const std::string& line) {
    if (line == "progress:400") {
      EXPECT_EQ(truncate(second.c_str(), 250 * kRecordSize + 10), 0);
    }
    return false;
  });
  outcome = Import(cut);
  EXPECT_EQ(Count(), 3);
  ASSERT_EQ(outcome.failures.size(), 1u);
  EXPECT_NE(outcome.failures[0].reason.find("读取不完整"), std::string::npos)
      << outcome.failures[0].reason;
  EXPECT_EQ(LogLines("except").size(), 2u);
}

TEST_F(ImportFolderTest, AFileThatCannotBeOpenedLeavesNoWindowBehind) {
  Write("0001.BIN", Records(2));
  ImportOptions options;
  options.open = [](const std::string& path) -> std::unique_ptr<ByteSource> {
    throw ImportError("无法打开文件 " + path + "：No medium found");
  };
  StatusRecorder status;
  const ImportOutcome outcome = Import(status, options);
  // The window shows the text only: no bar, no stop button, nothing that would close it.
  EXPECT_EQ(status.Lines(),
            (std::vector<std::string>{"text:开始导入文件: " + drive_ + "0001.BIN", "reset"}));
  EXPECT_TRUE(status.Model().Exists());
  EXPECT_FALSE(status.Model().StopVisible());
  ReportImportEnd(outcome, status);
  EXPECT_FALSE(status.Model().Exists());
  EXPECT_NE(status.Lines().back().find("No medium found"), std::string::npos);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(LogLines("except").size(), 1u);
}

TEST_F(ImportFolderTest, LinksAreFollowedOnceAndOddEntriesSkipped) {
  Write("a/0001.BIN", Records(2));
  Write("../outside/data", Records(3, 40.0));
  ASSERT_EQ(symlink("..", (drive_ + "a/up").c_str()), 0);       // a loop
  ASSERT_EQ(symlink("../a", (drive_ + "a/again").c_str()), 0);  // the same folder again
  ASSERT_EQ(symlink((dir_ + "outside/data").c_str(), (drive_ + "L.BIN").c_str()), 0);
  ASSERT_EQ(symlink((dir_ + "missing").c_str(), (drive_ + "broken.BIN").c_str()), 0);
  ASSERT_EQ(mkfifo((drive_ + "F.BIN").c_str(), 0600), 0);  // would block a reader forever
  StatusRecorder status;
  const ImportOutcome outcome = Import(status);
  EXPECT_TRUE(outcome.Succeeded());
  EXPECT_EQ(outcome.files_imported, 2);
  EXPECT_EQ(Count(), 5);
}

TEST_F(ImportFolderTest, RecordsAlreadyInTheHistoryAreSkippedAndCounted) {
  Write("INFORMATION.BIN", sim::MakeInformationFile(2, 1));
  Write("0001.BIN", Records(10));
  StatusRecorder first;
  ASSERT_TRUE(Import(first).Succeeded());
  ASSERT_EQ(Count(), 10);
  EXPECT_EQ(first.Lines().back(), "message:导入完成。");  // nothing skipped: the plain box

  // The drive a week later: the old file is still there, a second one overlaps it by half
  // and goes on with new records.
  Write("0002.BIN", Records(10, 25.0, {2023, 5, 6, 10, 20, 35}));
  StatusRecorder second;
  const ImportOutcome outcome = Import(second);
  EXPECT_TRUE(outcome.Succeeded());
  EXPECT_EQ(outcome.files_imported, 2);
  EXPECT_EQ(outcome.rows_imported, 5);
  EXPECT_EQ(outcome.records_skipped, 15);
  EXPECT_EQ(Count(), 15);
  EXPECT_EQ(Count("where dtime = '2023-05-06 10:20:35'"), 1);
  EXPECT_EQ(second.Lines().back(), "message:导入完成。\n已跳过 15 条已在历史记录中的记录。");
  // One "indata" line per row written, none per skipped record, one per file that skipped.
  const std::vector<std::string> indata = LogLines("indata");
  ASSERT_EQ(indata.size(), 10u + 1u + 5u + 1u);
  EXPECT_NE(indata[10].find("0001.BIN 中有 10 条"), std::string::npos) << indata[10];
  EXPECT_EQ(indata[11].substr(0, 29), "00000006,2023-05-06 10:20:40,");
  EXPECT_NE(indata[16].find("0002.BIN 中有 5 条"), std::string::npos) << indata[16];
}

TEST_F(ImportFolderTest, ASameTimeWithOtherValuesOrChannelsIsNotADuplicate) {
  Write("0001.BIN", Records(4));
  config_.module_count = 1;
  config_.point_count = 2;
  StatusRecorder status;
  ASSERT_TRUE(Import(status).Succeeded());
  // The same records read with one decimal give other values; with two modules they fill
  // columns that the stored rows leave empty. A record later than every row that is not there
  // yet is looked up and written as well.
  config_.point_count = 1;
  StatusRecorder one_decimal;
  EXPECT_EQ(Import(one_decimal).rows_imported, 4);
  config_.point_count = 2;
  config_.module_count = 2;
  StatusRecorder two_modules;
  EXPECT_EQ(Import(two_modules).rows_imported, 4);
  EXPECT_EQ(Count(), 12);
  // Only the very same record is skipped, also within one file.
  const std::string record = Records(1, 50.0, {2022, 1, 1, 0, 0, 0});
  Write("0001.BIN", record + Records(1, 51.0, {2022, 1, 1, 0, 0, 0}) + record);
  StatusRecorder again;
  const ImportOutcome outcome = Import(again);
  EXPECT_EQ(outcome.rows_imported, 2);
  EXPECT_EQ(outcome.records_skipped, 1);
  EXPECT_EQ(Count("where dtime = '2022-01-01 00:00:00'"), 2);
}

TEST_F(ImportFolderTest, TheDuplicateLookupGoesThroughTheRangeIndex) {
  // On a history of millions of rows a lookup that scans the table would stall the import.
  for (int channels : {0, 8, 64}) {
    ResultSet plan;
    ASSERT_TRUE(OpenQuery(db(), "explain query plan " + DuplicateSql(channels), plan));
    ASSERT_FALSE(plan.Eof());
    EXPECT_NE(plan.AsString("detail").find("USING INDEX olddata_dtime (dtime=?)"),
              std::string::npos)
        << plan.AsString("detail");
  }
  // A history that lost the index gets it back from the next import.
  ASSERT_TRUE(ExecSql(db(), "drop index olddata_dtime"));
  Write("0001.BIN", Records(2));
  StatusRecorder status;
  ASSERT_TRUE(Import(status).Succeeded());
  EXPECT_EQ(Scalar("select count(*) from sqlite_master where name = 'olddata_dtime'"), "1");
}

TEST_F(ImportFolderTest, AnInformationFileThatCannotBeAppliedFailsItsFolderOnly) {
  // The drive of 8 modules with two decimals, while the database is locked by another
  // program past the timeout: its records must not be stored as one module with one decimal.
  Write("a/INFORMATION.BIN", sim::MakeInformationFile(8, 1));
  Write("a/0001.BIN", Records(3));
  Write("b/INFORMATION.BIN", sim::MakeInformationFile(2, 0));
  Write("b/0002.BIN", Records(2, 30.0));
  db().SetBusyTimeoutMs(50);
  db().Close();  // opened again with the short timeout
  std::unique_ptr<Database> other;
  ImportOptions options;
  options.open = [&](const std::string& path) {
    if (path == drive_ + "a/INFORMATION.BIN") {
      other = std::make_unique<Database>(DatabaseFileIn(AppDir()), Database::Use::kOperation);
      other->Exec("BEGIN IMMEDIATE");  // holds the file's write lock
    } else if (path == drive_ + "b/INFORMATION.BIN") {
      other.reset();
    }
    return OpenFileSource(path);
  };
  StatusRecorder status;
  const ImportOutcome outcome = Import(status, options);
  EXPECT_TRUE(outcome.completed);
  ASSERT_EQ(outcome.failures.size(), 1u);
  EXPECT_EQ(outcome.failures[0].folder, drive_ + "a/");
  EXPECT_NE(outcome.failures[0].reason.find("INFORMATION.BIN"), std::string::npos);
  EXPECT_NE(outcome.failures[0].reason.find("database is locked"), std::string::npos)
      << outcome.failures[0].reason;
  EXPECT_EQ(LogLines("except"), std::vector<std::string>{"文件夹异常,导入失败"});
  EXPECT_EQ(LogLines("Except").size(), 1u);  // the statement, as ExecSql logs it
  // Nothing of the locked folder; the next folder with its own configuration.
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(Count("where val16 is not null and val17 is null and val1 = 30.0"), 1);
  EXPECT_EQ(outcome.files_imported, 1);
  // The box names the folder and the reason.
  ReportImportEnd(outcome, status);
  EXPECT_NE(status.Lines().back().find("database is locked"), std::string::npos);
}

TEST_F(ImportFolderTest, AFolderThatCannotBeListedIsAFailureWithoutABox) {
  StatusRecorder status;
  const ImportOutcome outcome = ImportFolder(db(), dir_ + "no-such-folder", status, config_);
  EXPECT_FALSE(outcome.completed);
  ASSERT_EQ(outcome.failures.size(), 1u);
  EXPECT_TRUE(status.Lines().empty());
  EXPECT_EQ(LogLines("except").size(), 1u);
}

// The header of record `index` of a file made by Records() set to the given time bytes.
std::string WithTime(std::string file, size_t index, int year, int month, int day, int hour,
                     int minute, int second) {
  uint8_t* at = reinterpret_cast<uint8_t*>(&file[index * kRecordSize]);
  at[4] = static_cast<uint8_t>(year >> 8);
  at[5] = static_cast<uint8_t>(year);
  const int fields[] = {month, day, hour, minute, second};
  for (int i = 0; i < 5; ++i) at[6 + i] = static_cast<uint8_t>(fields[i]);
  return file;
}

TEST_F(ImportFolderTest, ARecordWhoseTimeCannotBeOneIsNotStored) {
  const struct {
    const char* what;
    int year, month, day, hour, minute, second;
    bool stored;
  } cases[] = {
      {"valid", 2023, 5, 6, 10, 20, 31, true},
      {"29 February of a leap year", 2024, 2, 29, 23, 59, 59, true},
      {"month 0", 2023, 0, 6, 10, 20, 31, false},
      {"month 13", 2023, 13, 6, 10, 20, 31, false},
      {"day 0", 2023, 5, 0, 10, 20, 31, false},
      {"30 February", 2024, 2, 30, 10, 20, 31, false},
      {"29 February of another year", 2023, 2, 29, 10, 20, 31, false},
      {"31 April", 2023, 4, 31, 10, 20, 31, false},
      {"hour 24", 2023, 5, 6, 24, 0, 0, false},
      {"minute 60", 2023, 5, 6, 10, 60, 31, false},
      {"second 60", 2023, 5, 6, 10, 20, 60, false},
      {"all bytes 200", 200 * 257, 200, 200, 200, 200, 200, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ExecSql(db(), "delete from olddata"));
    std::filesystem::remove_all(dir_ + "Log");
    // The second of three records carries the case's time.
    Write("0001.BIN", WithTime(Records(3), 1, c.year, c.month, c.day, c.hour, c.minute, c.second));
    StatusRecorder status;
    const ImportOutcome outcome = Import(status);
    EXPECT_TRUE(outcome.Succeeded());
    EXPECT_EQ(outcome.files_imported, 1);
    EXPECT_TRUE(outcome.refused.empty());
    EXPECT_EQ(Count(), c.stored ? 3 : 2);
    EXPECT_EQ(outcome.rows_imported, c.stored ? 3 : 2);
    EXPECT_EQ(Count("where dtime = '2023-05-06 10:20:32'"), 1);  // the third record
    if (c.stored) {
      EXPECT_EQ(outcome.records_invalid, 0);
      EXPECT_EQ(status.Lines().back(), "message:导入完成。");
      continue;
    }
    EXPECT_EQ(outcome.records_invalid, 1);
    ASSERT_EQ(outcome.invalid.size(), 1u);
    EXPECT_EQ(outcome.invalid[0].path, drive_ + "0001.BIN");
    EXPECT_EQ(outcome.invalid[0].first, std::vector<long long>{2});
    // The box counts and names them; the log says which record of which file.
    EXPECT_EQ(status.Lines().back(), "message:导入完成。\n已跳过 1 条时间无效的记录：\n    " +
                                         drive_ + "0001.BIN：1 条（第 2 条）");
    const std::vector<std::string> indata = LogLines("indata");
    ASSERT_EQ(indata.size(), 3u);
    EXPECT_EQ(indata[2], "文件 " + drive_ + "0001.BIN 中有 1 条记录的时间无效(第 2 条),未导入");
  }
}

TEST_F(ImportFolderTest, AFileOfMostlyImpossibleTimesIsRefusedWhole) {
  // Two of three records without a valid time: nothing of the file, not even its valid record.
  std::string mostly = WithTime(Records(3, 20.0, {2023, 6, 1, 0, 0, 0}), 0, 2023, 2, 30, 0, 0, 0);
  mostly = WithTime(mostly, 2, 2023, 5, 6, 24, 0, 0);
  Write("0001.BIN", mostly);
  // Half of the records is not a majority: the file is kept without its bad record.
  Write("0002.BIN", WithTime(Records(2, 20.0, {2023, 6, 2, 0, 0, 0}), 0, 2023, 0, 1, 0, 0, 0));
  // 1,000 random bytes named as a record file; and a valid file after them.
  std::string random(1000, '\0');
  uint32_t x = 12345;
  for (char& c : random) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  Write("0003.BIN", random);
  Write("0004.BIN", Records(4, 20.0, {2023, 6, 4, 0, 0, 0}));
  StatusRecorder status;
  const ImportOutcome outcome = Import(status);
  EXPECT_TRUE(outcome.Succeeded());
  EXPECT_EQ(outcome.files_imported, 2);
  EXPECT_EQ(outcome.rows_imported, 5);
  EXPECT_EQ(outcome.records_invalid, 1);
  EXPECT_EQ(Count(), 5);
  EXPECT_EQ(Count("where dtime like '2023-06-01%'"), 0);
  EXPECT_EQ(Count("where dtime like '2023-06-02%'"), 1);
  EXPECT_EQ(Count("where dtime like '2023-06-04%'"), 4);
  ASSERT_EQ(outcome.refused.size(), 2u);
  EXPECT_EQ(outcome.refused[0].path, drive_ + "0001.BIN");
  EXPECT_EQ(outcome.refused[0].records, 3);
  EXPECT_EQ(outcome.refused[1].path, drive_ + "0003.BIN");
  EXPECT_EQ(status.Lines().back(),
            "message:导入完成。\n已跳过 1 条时间无效的记录：\n    " + drive_ +
                "0002.BIN：1 条（第 1 条）\n以下 2 个文件不是记录文件（超过半数记录的时间无效），"
                "未导入：\n    " +
                drive_ + "0001.BIN（共 3 条记录）\n    " + drive_ + "0003.BIN（共 3 条记录）");
  // The log tells the refusal after the lines of the records read before it.
  const std::vector<std::string> indata = LogLines("indata");
  EXPECT_NE(std::find(indata.begin(), indata.end(), RefusedLine(drive_ + "0001.BIN", 3, 1)),
            indata.end());
  EXPECT_NE(std::find(indata.begin(), indata.end(), RefusedLine(drive_ + "0003.BIN", 3, 0)),
            indata.end());
  // Only the committed files took their time.
  EXPECT_EQ(LogLines("log").size(), 2u);
  // The folder's connection is back after a refused file.
  EXPECT_TRUE(ExecSql(db(), "update config set pointcnt = 1"));

  // Only refused files: nothing imported, and the box says so first.
  ASSERT_TRUE(ExecSql(db(), "delete from olddata"));
  for (const char* name : {"0002.BIN", "0004.BIN"}) fs::remove(drive_ + name);
  StatusRecorder refused;
  const ImportOutcome none = Import(refused);
  EXPECT_EQ(none.files_imported, 0);
  EXPECT_EQ(none.refused.size(), 2u);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(
      refused.Lines().back().rfind("message:没有导入任何记录文件。\n以下 2 个文件不是记录文件", 0),
      0u)
      << refused.Lines().back();

  // A folder without record files says that too.
  fs::remove_all(drive_);
  fs::create_directories(drive_ + "empty");
  StatusRecorder empty;
  EXPECT_EQ(Import(empty).files_imported, 0);
  EXPECT_EQ(empty.Lines().back(),
            "message:没有导入任何记录文件。\n所选文件夹中没有找到记录文件（.BIN）。");
}

TEST_F(ImportFolderTest, TheAlarmFileBesideTheRecordsIsLeftAlone) {
  // The drive's root as the instrument leaves it: its data folder and its alarm file.
  const std::string alarms =
      sim::MakeAlarmFile(sim::SampleAlarms({2024, 1, 1, 0, 0, 0}, 60, 20, 4));
  ASSERT_EQ(alarms.size() / kRecordSize, 3u);  // would be three records of a record file
  Write("DATA/INFORMATION.BIN", sim::MakeInformationFile(4, 0));
  Write("DATA/0001.BIN", Records(600));
  Write("ALARM.BIN", alarms);
  Write("old/alarm.bin", alarms);
  // An alarm file under a record file's name: 10 alarms are one whole record of 267 bytes,
  // whose time is a valid one.
  const std::string ten = sim::MakeAlarmFile(sim::SampleAlarms({2024, 1, 1, 0, 0, 0}, 60, 10, 4));
  Write("DATA/0002.BIN", ten);
  StatusRecorder status;
  const ImportOutcome outcome = Import(status);
  EXPECT_TRUE(outcome.Succeeded());
  EXPECT_EQ(outcome.files_imported, 1);
  EXPECT_EQ(Count(), 600);
  EXPECT_TRUE(outcome.refused.empty());
  EXPECT_EQ(outcome.alarm_files,
            (std::vector<std::string>{drive_ + "ALARM.BIN", drive_ + "DATA/0002.BIN",
                                      drive_ + "old/alarm.bin"}));
  // They are not announced as imports, and the box names them.
  for (const std::string& line : status.Lines()) {
    EXPECT_EQ(line.find("开始导入文件: " + drive_ + "ALARM.BIN"), std::string::npos);
  }
  EXPECT_EQ(status.Lines().back(),
            "message:导入完成。\n以下报警文件不作为记录导入（请用“报警日志转换”查看）：\n    " +
                drive_ + "ALARM.BIN\n    " + drive_ + "DATA/0002.BIN\n    " + drive_ +
                "old/alarm.bin");
}

}  // namespace
}  // namespace tcs
