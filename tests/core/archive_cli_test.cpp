// tcscan-cli tests and export-test run as a user runs them: the listing's lines, the detail
// file of an archived test, and the errors.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "archive/archive_channels.h"
#include "archive/archive_schema.h"
#include "archive/archive_start.h"
#include "tests/core/store_fixture.h"

namespace tcs {
namespace {

struct CliRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

class ArchiveCliTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    archive_.Set(false, "");
    StartDatabase();
  }

  CliRun Cli(const std::string& args) {
    db().Close();  // the command is another process on the same file
    const std::string out = dir_ + "cli.out";
    const std::string err = dir_ + "cli.err";
    const std::string command = std::string(TCSCAN_CLI_PATH) + " " + args + " --dir '" + dir_ +
                                "' >'" + out + "' 2>'" + err + "' </dev/null";
    const int status = std::system(command.c_str());
    CliRun run;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
  }

  void StartTest(const std::string& at, const std::string& model) {
    TestStart s;
    s.started = at;
    s.module_count = 1;
    s.decimals = 1;
    s.instrument_model = model;
    ASSERT_TRUE(StartNewTest(archive_, db(), s).started);
  }
};

TEST_F(ArchiveCliTest, ListsTheLatestFirstAndExportsAnArchivedTest) {
  StartTest("2024-03-05 08:00:00", "M1");
  ASSERT_TRUE(ExecSql(db(), "insert into newdata(dtime2,val1) values ('2024-03-05 08:00:01', 20.25)"));
  ASSERT_TRUE(ExecSql(db(), "insert into newdata(dtime2,val2) values ('2024-03-05 09:30:00', 7)"));
  ChannelTable names;
  names.MutableRow(1).name = "进口";
  ASSERT_NO_THROW(KeepTestChannels(archive_, db(), 1, names, 0));
  ReportFields fields;
  fields.report_number = "R\t1";  // a tab must not split the line
  std::string error;
  ASSERT_TRUE(KeepLatestReportFields(archive_, db(), fields, false, &error, clock_));
  StartTest("2024-03-05 10:00:00", "M2");
  ASSERT_TRUE(ExecSql(db(), "insert into newdata(dtime2,val1) values ('2024-03-05 10:00:01', 1)"));

  const CliRun list = Cli("tests");
  ASSERT_EQ(list.exit_code, 0) << list.err;
  EXPECT_EQ(list.out,
            "id\tlatest\tstart\tend\tduration\trows\tchannels\treport number\tproduct model\n"
            "2\tlatest\t2024-03-05 10:00:00\t2024-03-05 10:00:01\t0:00:01\t1\t8\t\tM2\n"
            "1\t\t2024-03-05 08:00:00\t2024-03-05 09:30:00\t1:30:00\t2\t8\tR 1\tM1\n");

  const CliRun exported = Cli("export-test 1");
  ASSERT_EQ(exported.exit_code, 0) << exported.err;
  const size_t last_line = exported.out.rfind('\n', exported.out.size() - 2);
  const std::string path = exported.out.substr(last_line + 1, exported.out.size() - last_line - 2);
  // The test's report number names the file too, its tab made a character a name can hold.
  EXPECT_NE(path.find("_测试明细记录_R_1.csv"), std::string::npos) << exported.out;
  const std::string csv = ReadFile(path);
  // Headed with the names the test ran with, as the window's export is.
  EXPECT_NE(csv.find(",CH1 进口,CH2,"), std::string::npos) << csv.substr(0, 200);
  EXPECT_NE(csv.find("\r\n1,2024-03-05 08:00:01,20.3,,"), std::string::npos) << csv.substr(0, 400);
  EXPECT_NE(csv.find("\r\n2,2024-03-05 09:30:00,,7.0,"), std::string::npos);
}

TEST_F(ArchiveCliTest, BadTestIdsAreRefusedWithAReason) {
  const struct {
    const char* args;
    int code;
  } cases[] = {{"export-test", 2}, {"export-test abc", 2}, {"export-test 0", 2},
               {"export-test 5", 1}, {"tests extra", 2}};
  for (const auto& c : cases) {
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.exit_code, c.code) << c.args;
    EXPECT_FALSE(run.err.empty()) << c.args;
  }
}

}  // namespace
}  // namespace tcs
