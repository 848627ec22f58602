// Test detail export: every cell of the data table read back from the file, the requests, the
// stops before the first row and inside a row, the same second, the failures.
#include "reports/detail_export.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "grids/grids.h"
#include "grids/data_table_rows.h"
#include "support/status_recorder.h"
#include "support/csv_writer.h"
#include "tests/core/file_size_limit.h"
#include "tests/core/log_fixture.h"

namespace tcs {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class DetailExportTest : public LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    table_.LayOutHeadings(1);
  }

  // Cycles 1..n of a one-module test: number, time, eight readings.
  void Fill(int cycles) {
    if (table_.RowCount() < cycles + 1) table_.SetRowCount(cycles + 1);
    for (int r = 1; r <= cycles; ++r) {
      table_.SetCell(0, r, std::to_string(r));
      table_.SetCell(1, r, "2024-03-05 09:00:0" + std::to_string(r % 10));
      for (int c = 2; c < 10; ++c) table_.SetCell(c, r, std::to_string(20 + r) + ".5");
    }
  }

  // Every cell of the table, as the file must hold it.
  Rows Grid(int rows) const {
    Rows grid;
    for (int r = 0; r < rows; ++r) {
      grid.emplace_back();
      for (int c = 0; c < table_.ColumnCount(); ++c) grid.back().push_back(table_.Cell(c, r));
    }
    return grid;
  }

  std::string ExpectedFile() const { return dir_ + "导出数据/20240305090702_测试明细记录.csv"; }

  std::vector<std::string> Sequence(int rows, int steps) const {
    std::vector<std::string> lines = {"text:正在导出测试记录>>>>>>[" + ExpectedFile() + "]",
                                      "progress:" + std::to_string(rows), "reset"};
    for (int r = 0; r < steps; ++r) lines.push_back("step:1");
    return lines;
  }

  ExportResult Export(const CellCheckHook& hook = {}) {
    DataTableRows rows(table_);
    return ExportTestDetail(dir_, clock_, rows, status_, hook);
  }

  DataTable table_;
  StatusRecorder status_;
};

TEST_F(DetailExportTest, WritesEveryCellOfTheTable) {
  Fill(3);
  table_.SetCell(12, 2, "odd, \"text\"");  // a cell past the channels, quoted in the file
  const ExportResult result = Export();
  EXPECT_EQ(result.end, ExportResult::kDone);
  EXPECT_EQ(result.file, ExpectedFile());
  EXPECT_EQ(result.rows, 4);

  const std::string text = ReadFile(ExpectedFile());
  ASSERT_EQ(text.compare(0, 3, "\xEF\xBB\xBF"), 0);
  const Rows parsed = ParseCsv(text);
  EXPECT_EQ(parsed, Grid(4));
  ASSERT_EQ(parsed.size(), 4u) << "the headings and one row per reading, no empty row";
  EXPECT_EQ(parsed[0][0], "序号");
  EXPECT_EQ(parsed[0][1], "时间/通道");
  EXPECT_EQ(parsed[0][9], "CH8");
  EXPECT_EQ(parsed[2][12], "odd, \"text\"");
  EXPECT_EQ(parsed[3][0], "3");
  // CR LF line ends for 4 rows of 65 commas each.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);

  std::vector<std::string> lines = Sequence(4, 4);
  lines.push_back("close");
  lines.push_back("message:导出测试明细记录成功.\n文件: " + ExpectedFile());
  EXPECT_EQ(status_.Lines(), lines);
}

TEST_F(DetailExportTest, LongTableCrossesReadBlocks) {
  Fill(600);
  ASSERT_EQ(Export().end, ExportResult::kDone);
  EXPECT_EQ(ParseCsv(ReadFile(ExpectedFile())), Grid(601));
}

TEST_F(DetailExportTest, NoReadingNoExport) {
  // Only the headings: column 1 of row 1 is empty.
  table_.SetCell(0, 1, "1");
  EXPECT_EQ(Export().end, ExportResult::kNothing);
  EXPECT_EQ(status_.Lines(), std::vector<std::string>({"message:数据表中没有测试数据可以导出."}));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(dir_ + "导出数据")));
}

TEST_F(DetailExportTest, StopBeforeTheFirstRowLeavesAnEmptyFile) {
  Fill(3);
  status_.StopFlag() = true;  // an earlier stop: cleared when the export begins
  status_.PressStopWhen([](size_t, const std::string& line) { return line == "reset"; });
  const ExportResult result = Export();
  EXPECT_EQ(result.end, ExportResult::kStopped);
  EXPECT_EQ(result.rows, 0);
  EXPECT_EQ(ReadFile(ExpectedFile()), "\xEF\xBB\xBF");
  EXPECT_EQ(status_.Lines(), Sequence(4, 0));
}

TEST_F(DetailExportTest, StopInsideARowKeepsItsCellsWrittenBefore) {
  Fill(3);
  const ExportResult result = Export([this](long long row, int column) {
    if (row == 3 && column == 5) status_.StopFlag() = true;  // grid row 2, before column 4
  });
  EXPECT_EQ(result.end, ExportResult::kStopped);
  EXPECT_EQ(result.rows, 2);
  Rows expected = Grid(3);
  expected[2].resize(4);
  EXPECT_EQ(ParseCsv(ReadFile(ExpectedFile())), expected);
  EXPECT_EQ(status_.Lines(), Sequence(4, 2));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(CsvWriter::PartName(ExpectedFile()))))
      << "a stop keeps the rows under the export's own name";
}

// A second export in the same second, and names held by a folder and by another export's part
// file: each export under a name of its own, none replaced.
TEST_F(DetailExportTest, SameSecondTakesTheNextFreeName) {
  Fill(3);
  ASSERT_EQ(Export().end, ExportResult::kDone);
  table_.SetCell(2, 1, "99.9");
  StatusRecorder second;
  DataTableRows rows(table_);
  const ExportResult two = ExportTestDetail(dir_, clock_, rows, second);
  ASSERT_EQ(two.end, ExportResult::kDone);
  const std::string second_name = dir_ + "导出数据/20240305090702_测试明细记录_2.csv";
  EXPECT_EQ(two.file, second_name);
  EXPECT_EQ(second.Lines().front(), "text:正在导出测试记录>>>>>>[" + second_name + "]");
  EXPECT_EQ(second.Lines().back(), "message:" + ExportDoneText(kDetailExported, second_name));
  EXPECT_EQ(ParseCsv(ReadFile(ExpectedFile()))[1][2], "21.5");  // the first stays as it was
  EXPECT_EQ(ParseCsv(ReadFile(second_name)), Grid(4));
  EXPECT_EQ(ParseCsv(ReadFile(second_name))[1][2], "99.9");

  const std::string held_by_folder = dir_ + "导出数据/20240305090702_测试明细记录_3.csv";
  const std::string being_written = dir_ + "导出数据/20240305090702_测试明细记录_4.csv.part";
  std::filesystem::create_directories(std::filesystem::u8path(held_by_folder) / "kept");
  { std::ofstream(std::filesystem::u8path(being_written)) << "another export's rows"; }
  StatusRecorder third;
  EXPECT_EQ(ExportTestDetail(dir_, clock_, rows, third).file,
            dir_ + "导出数据/20240305090702_测试明细记录_5.csv");
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::u8path(held_by_folder) / "kept"));
  EXPECT_EQ(ReadFile(being_written), "another export's rows");
}

// A disk that fills up, a file that cannot be created, a name that cannot be taken: the error
// in a box, never success, and no file under the export's name.
TEST_F(DetailExportTest, FailuresShowTheErrorNeverSuccess) {
  Fill(3);
  const std::filesystem::path final_name = std::filesystem::u8path(ExpectedFile());
  const std::filesystem::path part = std::filesystem::u8path(CsvWriter::PartName(ExpectedFile()));
  ExportResult result;
  {
    FileSizeLimit full(100);
    result = Export();
  }
  EXPECT_EQ(result.end, ExportResult::kFailed);
  EXPECT_EQ(result.error, ExpectedFile() + ": 文件太大");
  std::vector<std::string> lines = Sequence(4, 4);
  lines.push_back("close");
  lines.push_back("message:" + result.error);
  EXPECT_EQ(status_.Lines(), lines);
  EXPECT_FALSE(std::filesystem::exists(final_name));
  EXPECT_FALSE(std::filesystem::exists(part)) << "the part file is removed";

  // The part file vanishes while it is written: it cannot take its name.
  StatusRecorder vanished;
  DataTableRows rows(table_);
  result = ExportTestDetail(dir_, clock_, rows, vanished, [&](long long row, int column) {
    if (row == 2 && column == 1) std::filesystem::remove(part);
  });
  EXPECT_EQ(result.end, ExportResult::kFailed);
  EXPECT_EQ(result.error, ExpectedFile() + ": 文件或文件夹不存在");
  EXPECT_EQ(vanished.Lines().back(), "message:" + result.error);
  EXPECT_FALSE(std::filesystem::exists(final_name));

  // An export folder in which no file can be created (root included): the box alone.
  std::filesystem::remove_all(std::filesystem::u8path(dir_ + "导出数据"));
  std::filesystem::create_directory_symlink("/sys", std::filesystem::u8path(dir_ + "导出数据"));
  StatusRecorder denied;
  result = ExportTestDetail(dir_, clock_, rows, denied);
  EXPECT_EQ(result.end, ExportResult::kFailed);
  EXPECT_EQ(result.error.rfind(ExpectedFile() + ": ", 0), 0u) << result.error;
  EXPECT_EQ(denied.Lines(), std::vector<std::string>{"message:" + result.error});
}

// Killed in the middle (no destructor, no clean-up): nothing under the export's name.
TEST_F(DetailExportTest, KillInTheMiddleLeavesNoFileUnderTheName) {
  Fill(2000);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Export([](long long row, int column) {
      if (row == 1800 && column == 3) raise(SIGKILL);
    });
    _exit(3);  // not reached
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(ExpectedFile())));
  const std::string part = ReadFile(CsvWriter::PartName(ExpectedFile()));
  EXPECT_GT(part.size(), 65536u) << "the kill came after rows had reached the part file";
  EXPECT_EQ(ParseCsv(part).front(), Grid(1).front());
}

TEST_F(DetailExportTest, FolderThatCannotBeMadeIsSaidInABox) {
  Fill(1);
  { std::ofstream(std::filesystem::u8path(dir_ + "导出数据")) << "in the way"; }
  const ExportResult result = Export();
  EXPECT_EQ(result.end, ExportResult::kNoFolder);
  EXPECT_EQ(result.error, "无法创建导出文件夹: " + dir_ + "导出数据\n原因: 同名的文件已存在");
  EXPECT_EQ(status_.Lines(), std::vector<std::string>({"message:" + result.error}));
  EXPECT_NE(ReadLog("except"), "<missing>");

  // A folder where nothing may be made, whoever runs the program (root included).
  StatusRecorder denied;
  DataTableRows rows(table_);
  const ExportResult refused = ExportTestDetail("/sys/", clock_, rows, denied);
  EXPECT_EQ(refused.end, ExportResult::kNoFolder);
  EXPECT_EQ(refused.error, "无法创建导出文件夹: /sys/导出数据\n原因: 没有写入权限");
  EXPECT_EQ(denied.Lines(), std::vector<std::string>({"message:" + refused.error}));
}

}  // namespace
}  // namespace tcs
