// History export and deletion: the cells read back from the file, the requests, the stop at a
// chosen cell, the same second, the failures; and the deletion's rows.
#include "history/history_export.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "history/history_delete.h"
#include "support/status_recorder.h"
#include "support/csv_writer.h"
#include "tests/core/file_size_limit.h"
#include "tests/core/store_fixture.h"

namespace tcs {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class HistoryExportTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    StartDatabase();
  }

  // One history row with dtime, dtime2 and the values "val1=..,val5=.." as given.
  void AddRow(const std::string& dtime, const std::string& dtime2,
                     const std::vector<std::pair<int, std::string>>& values) {
    std::string columns = "dtime,dtime2";
    std::string texts = "'" + dtime + "','" + dtime2 + "'";
    for (const auto& [n, value] : values) {
      columns += ",val" + std::to_string(n);
      texts += "," + value;
    }
    ASSERT_TRUE(ExecSql(db(), "insert into olddata(" + columns + ") values (" + texts + ")"));
  }

  // Rows 1..3 with val1..val8 filled: 20.5 + row + channel / 10.
  void AddThreeRows() {
    for (int r = 1; r <= 3; ++r) {
      std::vector<std::pair<int, std::string>> values;
      for (int n = 1; n <= 8; ++n)
        values.push_back({n, std::to_string(20 + r) + "." + std::to_string(n)});
      AddRow("2024-03-0" + std::to_string(r) + " 10:00:00", "2024-03-05 09:00:00", values);
    }
  }

  static std::vector<std::string> ExpectedRow(int r, int values) {
    std::vector<std::string> row = {
        std::to_string(r), "2024-03-0" + std::to_string(r) + " 10:00:00", "2024-03-05 09:00:00"};
    for (int n = 1; n <= values; ++n)
      row.push_back(std::to_string(20 + r) + "." + std::to_string(n));
    return row;
  }

  std::string ExpectedFile() const { return dir_ + "导出数据/20240305090702_历史明细记录.csv"; }

  // The file's rows: the heading line, then the given rows.
  static Rows WithHeading(Rows rows) {
    std::vector<std::string> heading = {"ID", "记录时间", "导入时间"};
    for (int n = 1; n <= 64; ++n) heading.push_back("CH" + std::to_string(n));
    rows.insert(rows.begin(), heading);
    return rows;
  }

  // The requests of an export of `rows` rows up to its `steps`-th step.
  static std::vector<std::string> Sequence(const std::string& file, int rows, int steps) {
    std::vector<std::string> lines = {"text:正在导出历史记录>>>>>>[" + file + "]",
                                      "progress:" + std::to_string(rows), "reset"};
    for (int r = 0; r < steps; ++r) lines.push_back("step:1");
    return lines;
  }

  StatusRecorder status_;
};

TEST_F(HistoryExportTest, WritesEveryRowAsTheSheetLaysItOut) {
  AddThreeRows();
  // Gaps: an empty value column between filled ones is an empty field; after the last filled
  // one there are no fields. Texts are quoted where they need it.
  AddRow("2024-03-04 10:00:00", "a \"b\", c", {{2, "-3.25"}, {5, "100"}, {64, "0"}});
  AddRow("2024-03-05 10:00:00", "2024-03-05 09:00:00", {});

  const ExportResult result = ExportHistory(db(), dir_, clock_, status_);
  EXPECT_EQ(result.end, ExportResult::kDone);
  EXPECT_EQ(result.file, ExpectedFile());
  EXPECT_EQ(result.rows, 5);

  const std::string text = ReadFile(ExpectedFile());
  ASSERT_EQ(text.compare(0, 3, "\xEF\xBB\xBF"), 0);
  EXPECT_NE(text.find("\r\n"), std::string::npos);
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "line ends are CR LF";
  EXPECT_NE(text.find(",\"a \"\"b\"\", c\","), std::string::npos);

  std::vector<std::string> gaps = {"4",    "2024-03-04 10:00:00", "a \"b\", c", "", "-3.25", "", "",
                                   "100.0"};
  gaps.resize(3 + 64, "");
  gaps.back() = "0.0";
  const Rows expected = WithHeading({ExpectedRow(1, 8),
                         ExpectedRow(2, 8),
                         ExpectedRow(3, 8),
                         gaps,
                         {"5", "2024-03-05 10:00:00", "2024-03-05 09:00:00"}});
  EXPECT_EQ(ParseCsv(text), expected);

  std::vector<std::string> lines = Sequence(ExpectedFile(), 5, 5);
  lines.push_back("close");
  lines.push_back("message:导出历史明细记录成功.\n文件: " + ExpectedFile());
  EXPECT_EQ(status_.Lines(), lines);
}

TEST_F(HistoryExportTest, RowsComeInIdOrder) {
  ASSERT_TRUE(ExecSql(db(), "insert into olddata(ID,dtime,dtime2,val1) values (7,'b','b',7)"));
  ASSERT_TRUE(ExecSql(db(), "insert into olddata(ID,dtime,dtime2,val1) values (3,'a','a',3)"));
  ASSERT_EQ(ExportHistory(db(), dir_, clock_, status_).end, ExportResult::kDone);
  EXPECT_EQ(ParseCsv(ReadFile(ExpectedFile())),
            WithHeading({{"3", "a", "a", "3.0"}, {"7", "b", "b", "7.0"}}));
}

TEST_F(HistoryExportTest, EmptyHistoryShowsTheBoxAndWritesNothing) {
  EXPECT_TRUE(HistoryIsEmpty(db()));
  const ExportResult result = ExportHistory(db(), dir_, clock_, status_);
  EXPECT_EQ(result.end, ExportResult::kNothing);
  EXPECT_EQ(status_.Lines(), std::vector<std::string>({"message:无历史记录可以导出."}));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(dir_ + "导出数据")));
  AddThreeRows();
  EXPECT_FALSE(HistoryIsEmpty(db()));
}

TEST_F(HistoryExportTest, StopDuringThirdRowKeepsWhatWasWritten) {
  AddThreeRows();
  status_.StopFlag() = true;  // left over from an earlier stop: cleared when the export begins
  const ExportResult result = ExportHistory(db(), dir_, clock_, status_, [this](long long row, int column) {
    if (row == 3 && column == 3 + 5) status_.StopFlag() = true;  // before val5 of row 3
  });
  EXPECT_EQ(result.end, ExportResult::kStopped);
  EXPECT_EQ(result.rows, 2);
  EXPECT_EQ(ParseCsv(ReadFile(ExpectedFile())),
            WithHeading({ExpectedRow(1, 8), ExpectedRow(2, 8), ExpectedRow(3, 4)}));
  EXPECT_EQ(status_.Lines(), Sequence(ExpectedFile(), 3, 2)) << "no close and no box after a stop";
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(CsvWriter::PartName(ExpectedFile()))))
      << "a stop keeps the rows under the export's own name";
}

TEST_F(HistoryExportTest, StopButtonBeforeARowEndsAtThatRow) {
  AddThreeRows();
  // Pressed while the second row's step is shown.
  // Requests: text, progress, reset, step 1, step 2.
  status_.PressStopWhen([](size_t n, const std::string&) { return n == 5; });
  const ExportResult result = ExportHistory(db(), dir_, clock_, status_);
  EXPECT_EQ(result.end, ExportResult::kStopped);
  EXPECT_EQ(ParseCsv(ReadFile(ExpectedFile())),
            WithHeading({ExpectedRow(1, 8), ExpectedRow(2, 8)}));
  EXPECT_FALSE(status_.Model().Exists());
}

// Three exports in the same second: three files, each with the rows of its own time.
TEST_F(HistoryExportTest, SameSecondTakesTheNextFreeName) {
  AddThreeRows();
  ASSERT_EQ(ExportHistory(db(), dir_, clock_, status_).end, ExportResult::kDone);
  ASSERT_TRUE(ExecSql(db(), "delete from olddata where ID > 1"));
  StatusRecorder second;
  const ExportResult two = ExportHistory(db(), dir_, clock_, second);
  ASSERT_EQ(two.end, ExportResult::kDone);
  const std::string second_name = dir_ + "导出数据/20240305090702_历史明细记录_2.csv";
  EXPECT_EQ(two.file, second_name);
  std::vector<std::string> lines = Sequence(second_name, 1, 1);
  lines.push_back("close");
  lines.push_back("message:" + ExportDoneText(kHistoryExported, second_name));
  EXPECT_EQ(second.Lines(), lines);
  ASSERT_TRUE(ExecSql(db(), "delete from olddata"));
  AddRow("2024-03-09 10:00:00", "2024-03-05 09:00:00", {{1, "9.5"}});
  StatusRecorder third;
  EXPECT_EQ(ExportHistory(db(), dir_, clock_, third).file, dir_ + "导出数据/20240305090702_历史明细记录_3.csv");

  EXPECT_EQ(ParseCsv(ReadFile(ExpectedFile())),
            WithHeading({ExpectedRow(1, 8), ExpectedRow(2, 8), ExpectedRow(3, 8)}));
  EXPECT_EQ(ParseCsv(ReadFile(second_name)), WithHeading({ExpectedRow(1, 8)}));
  EXPECT_EQ(ParseCsv(ReadFile(dir_ + "导出数据/20240305090702_历史明细记录_3.csv")),
            WithHeading({{"1", "2024-03-09 10:00:00", "2024-03-05 09:00:00", "9.5"}}));
  size_t files = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::u8path(dir_ + "导出数据"))) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 3u);
}

// The folder cannot be made: a box names it and says why, a log line names it, no file.
TEST_F(HistoryExportTest, FolderThatCannotBeMadeIsSaidInABox) {
  AddThreeRows();
  { std::ofstream(std::filesystem::u8path(dir_ + "导出数据")) << "a file in the way"; }
  const ExportResult result = ExportHistory(db(), dir_, clock_, status_);
  EXPECT_EQ(result.end, ExportResult::kNoFolder);
  EXPECT_EQ(result.error, "无法创建导出文件夹: " + dir_ + "导出数据\n原因: 同名的文件已存在");
  EXPECT_EQ(status_.Lines(), std::vector<std::string>({"message:" + result.error}));
  const std::vector<std::string> log = LogLines("except");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "导出文件夹无法创建: " + dir_ + "导出数据");
}

// A disk that fills up, a name that cannot be taken and a file that cannot be created: the
// error's own text in a box, the status window closed first, never the success box, and no
// file under the export's name.
TEST_F(HistoryExportTest, WriteFailuresShowTheErrorInsteadOfSuccess) {
  AddThreeRows();
  const std::filesystem::path final_name = std::filesystem::u8path(ExpectedFile());
  const std::filesystem::path part = std::filesystem::u8path(CsvWriter::PartName(ExpectedFile()));
  ExportResult result;
  {
    FileSizeLimit full(100);
    result = ExportHistory(db(), dir_, clock_, status_);
  }
  EXPECT_EQ(result.end, ExportResult::kFailed);
  EXPECT_EQ(result.error, ExpectedFile() + ": 文件太大");
  std::vector<std::string> lines = Sequence(ExpectedFile(), 3, 3);
  lines.push_back("close");
  lines.push_back("message:" + result.error);
  EXPECT_EQ(status_.Lines(), lines);
  EXPECT_FALSE(status_.Model().Exists());
  EXPECT_FALSE(std::filesystem::exists(final_name));
  EXPECT_FALSE(std::filesystem::exists(part)) << "the part file is removed";

  // Every row written, but the part file vanished meanwhile: it cannot take the name.
  StatusRecorder vanished;
  result = ExportHistory(db(), dir_, clock_, vanished, [&](long long row, int column) {
    if (row == 2 && column == 4) std::filesystem::remove(part);
  });
  EXPECT_EQ(result.end, ExportResult::kFailed);
  EXPECT_EQ(result.error, ExpectedFile() + ": 文件或文件夹不存在");
  const std::vector<std::string> seen = vanished.Lines();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[seen.size() - 2], "close");
  EXPECT_EQ(seen.back(), "message:" + result.error);
  EXPECT_FALSE(std::filesystem::exists(final_name));

  // An export folder in which no file can be created (root included): the box alone.
  std::filesystem::remove_all(std::filesystem::u8path(dir_ + "导出数据"));
  std::filesystem::create_directory_symlink("/sys", std::filesystem::u8path(dir_ + "导出数据"));
  StatusRecorder denied;
  result = ExportHistory(db(), dir_, clock_, denied);
  EXPECT_EQ(result.end, ExportResult::kFailed);
  EXPECT_EQ(result.error.rfind(ExpectedFile() + ": ", 0), 0u) << result.error;
  EXPECT_EQ(denied.Lines(), std::vector<std::string>{"message:" + result.error});
}

// The program killed in the middle of an export (no destructor, no clean-up): the rows written
// so far are in the part file, and nothing under the export's name looks like a whole export.
TEST_F(HistoryExportTest, KillInTheMiddleLeavesNoFileUnderTheName) {
  // Enough rows for the writer to have handed bytes to the file before the kill.
  ASSERT_TRUE(ExecSql(db(), 
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
      "insert into olddata(dtime,dtime2,val1,val2,val3,val4,val5,val6,val7,val8) "
      "select '2024-03-05 10:00:00','2024-03-05 09:00:00',i,i,i,i,i,i,i,i from n"));
  db().Close();  // a connection must not cross fork()
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    StatusRecorder status;
    ExportHistory(db(), dir_, clock_, status, [](long long row, int column) {
      if (row == 2500 && column == 6) raise(SIGKILL);
    });
    _exit(3);  // not reached
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(ExpectedFile())));
  const std::string part = ReadFile(CsvWriter::PartName(ExpectedFile()));
  EXPECT_GT(part.size(), 65536u) << "the kill came after rows had reached the part file";
  const Rows rows = ParseCsv(part);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], WithHeading({})[0]);
  EXPECT_EQ(rows[1][0], "1");
}

TEST_F(HistoryExportTest, UnreadableDatabaseShowsTheError) {
  const std::string other = dir_ + "elsewhere/";
  std::filesystem::create_directories(other + "ZEB_DATA.db");  // a folder, not a database
  Database elsewhere(DatabaseFileIn(other));
  const ExportResult result = ExportHistory(elsewhere, other, clock_, status_);
  EXPECT_EQ(result.end, ExportResult::kFailed);
  EXPECT_FALSE(result.error.empty());
  EXPECT_EQ(status_.Lines(), std::vector<std::string>({"message:" + result.error}));
}

TEST_F(HistoryExportTest, DeletionEmptiesTheHistoryOnly) {
  AddThreeRows();
  ASSERT_TRUE(ExecSql(db(), "insert into newdata(dtime2,val1) values ('2024-03-05 09:00:00',1)"));
  EXPECT_TRUE(DeleteHistory(db()));
  EXPECT_EQ(Scalar("select count(*) from olddata"), "0");
  EXPECT_EQ(Scalar("select count(*) from newdata"), "1");
  ASSERT_TRUE(ExecSql(db(), "drop table olddata"));
  EXPECT_FALSE(DeleteHistory(db())) << "a failing statement is no success";
}

}  // namespace
}  // namespace tcs
