// tcscan-cli stopped by Ctrl+C, a termination request or a hang-up: the same stop as the stop
// button, exit status 130, an import's file rolled back and the files before kept, an export's
// rows kept under the export's own name.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim/files.h"
#include "support/csv_writer.h"
#include "tests/core/cli_run.h"
#include "tests/core/store_fixture.h"

namespace tcs {
namespace {

using CliRun = CliResult;

// Runs tcscan-cli with the arguments and sends `signal_number` once `signal_on` has appeared
// on its standard output.
CliRun RunCli(const std::vector<std::string>& args, const std::string& signal_on,
              int signal_number) {
  return RunCliArgs(args, signal_on, signal_number);
}

class CliSignalTest : public StoreTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    SetLogClock({});  // the command runs on the real clock
    StartDatabase();
  }

  std::vector<std::filesystem::path> ExportFolder() const {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::u8path(dir_ + "导出数据"), ec)) {
      files.push_back(entry.path());
    }
    return files;
  }

  long long Count(const std::string& table) {
    const std::string count = Scalar("select count(*) from " + table);
    db().Close();
    return std::stoll(count);
  }
};

// Rows enough that the export is still going when the signal arrives at a tenth of the way.
constexpr int kHistoryRows = 200000;

TEST_P(CliSignalTest, ExportStopsAndKeepsTheRowsWrittenUnderItsName) {
  ASSERT_TRUE(ExecSql(db(), 
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
      std::to_string(kHistoryRows) +
      ") insert into olddata(dtime,dtime2,val1,val2,val3,val4,val5,val6,val7,val8) "
      "select '2024-03-05 10:00:00','2024-03-05 09:00:00',i,i,i,i,i,i,i,i from n"));
  db().Close();  // the command is another process on the same file

  const CliRun run = RunCli({"export-history", "--dir", dir_}, "10% (", GetParam());
  EXPECT_EQ(run.code, 130) << run.err;
  EXPECT_NE(run.err.find("已停止"), std::string::npos) << run.err;
  const std::vector<std::filesystem::path> files = ExportFolder();
  ASSERT_EQ(files.size(), 1u) << "no part file left beside the export";
  EXPECT_EQ(files[0].extension(), ".csv");
  const std::vector<std::vector<std::string>> rows =
      ParseCsv(ReadFile(files[0].string()));
  ASSERT_FALSE(rows.empty());
  ASSERT_GE(rows.size(), 2u);
  EXPECT_LT(rows.size(), static_cast<size_t>(kHistoryRows) + 1);
  EXPECT_EQ(rows[0][0], "ID");
  EXPECT_EQ(rows[1][0], "1");
  EXPECT_EQ(Count("olddata"), kHistoryRows) << "the history itself is untouched";
}

TEST_P(CliSignalTest, ImportRollsTheFileBackAndKeepsTheFilesBefore) {
  db().Close();
  const std::string drive = dir_ + "drive/";
  std::filesystem::create_directories(drive);
  sim::SimOptions values;
  values.modules = 2;
  std::string error;
  ASSERT_TRUE(sim::WriteBytes(drive + "0001.BIN",
                              sim::MakeRecordFile(values, {2023, 5, 6, 10, 20, 30}, 1, 3), &error))
      << error;
  ASSERT_TRUE(sim::WriteBytes(drive + "0002.BIN",
                              sim::MakeRecordFile(values, {2023, 5, 6, 10, 20, 30}, 1, 200000),
                              &error))
      << error;

  const CliRun run = RunCli({"import", drive, "--dir", dir_}, "0002.BIN", GetParam());
  EXPECT_EQ(run.code, 130) << run.err;
  EXPECT_NE(run.err.find("导入已停止"), std::string::npos) << run.err;
  EXPECT_EQ(Count("olddata"), 3);
}

INSTANTIATE_TEST_SUITE_P(Signals, CliSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGINT    ? "Interrupt"
                                              : info.param == SIGTERM ? "Terminate"
                                                                      : "HangUp");
                         });

}  // namespace
}  // namespace tcs
