// What the acquisition thread tells the user about its state: the connection panel when the
// instrument goes away and comes back, and the message when a statement ends the test.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/acquisition.h"
#include "link/acquisition_owner.h"
#include "link/port_choice.h"
#include "link/serial_link.h"
#include "live/test_state.h"
#include "sim/simulator.h"
#include "store/database.h"
#include "support/codepage.h"
#include "tests/core/acquisition_fixture.h"

namespace tcs {
namespace {

using std::chrono::milliseconds;

class AcquisitionStateTest : public AcquisitionFixture {};

// ---- the connection panel ------------------------------------------------------------------

TEST_F(AcquisitionStateTest, ALostInstrumentShowsAsLostUntilItIsBack) {
  sim::SimOptions options;
  options.modules = 1;
  options.delay_ms = 150;  // the hang-up comes before the next request is answered
  options.hangup_after = 2;
  options.return_after_s = 1;
  options.link_path = dir_ + "instrument";
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  view_->StopAfterCycle(4);
  Start(1000);
  // While the instrument is away its link is gone: the port cannot be opened again, and the
  // panel goes on saying so.
  ASSERT_TRUE(WaitUntil([&] { return view_->LastPanel1() == "连接失败"; }));
  EXPECT_EQ(TestRunning.load(), 1);  // the test goes on while it reconnects
  ASSERT_TRUE(Ended(milliseconds(20000)));
  EXPECT_EQ(TestCycle.load(), 5);

  // Said once per loss, however often the scan finds the port missing meanwhile.
  EXPECT_EQ(view_->PanelTexts(),
            (std::vector<std::string>{"0:" + options.link_path, "1:连接成功", "1:连接失败",
                                      "0:" + options.link_path, "1:连接成功"}));
  EXPECT_TRUE(view_->Messages().empty());  // a stop is no failure
}

TEST_F(AcquisitionStateTest, AnInstrumentThatNeverComesBackStaysLostUntilStopped) {
  sim::SimOptions options;
  options.modules = 1;
  options.delay_ms = 150;
  options.hangup_after = 1;
  options.return_after_s = -1;
  options.link_path = dir_ + "instrument";
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  Start(1000);
  ASSERT_TRUE(WaitUntil([&] { return view_->LastPanel1() == "连接失败"; }));
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_EQ(view_->LastPanel1(), "连接失败");
  RequestStop();
  ASSERT_TRUE(Ended());
  EXPECT_EQ(view_->LastPanel1(), "连接失败");
  EXPECT_EQ(TestRunning.load(), 0);
}

TEST_F(AcquisitionStateTest, ALostConfigurationExchangeShowsAsLost) {
  sim::SimOptions options;
  options.modules = 1;
  // Requests 22, 21, 20, 22, then 23 goes unanswered, on every connection.
  options.drop_every = 5;
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  Start(1000);
  ASSERT_TRUE(WaitUntil([&] { return view_->PanelTexts().size() >= 6; }));
  RequestStop();
  ASSERT_TRUE(Ended());
  const std::vector<std::string> panels = view_->PanelTexts();
  const std::vector<std::string> cycle = {"0:" + sim->PtyPath(), "1:连接成功", "1:连接失败"};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(panels[i], cycle[i % 3]) << i;
  int lost = 0;
  for (const std::string& line : LogLines("except")) lost += line == "通讯失败";
  EXPECT_GE(lost, 2);
}

// ---- a failed statement --------------------------------------------------------------------

TEST_F(AcquisitionStateTest, AFailedStatementEndsTheTestWithSQLitesText) {
  struct Case {
    const char* name;
    bool log_writable;
  };
  for (const Case& c : {Case{"log written", true}, Case{"log folder blocked", false}}) {
    SCOPED_TRACE(c.name);
    NewView();
    CreateTables();  // newdata again after the case before
    if (!c.log_writable) {
      // A file where the log folder would go: no log line can be written (as in a read-only
      // program folder), so the message is the only trace.
      std::error_code ec;
      std::filesystem::remove_all(dir_ + "Log", ec);
      std::ofstream(dir_ + "Log") << "not a folder";
    }
    sim::SimOptions options;
    options.modules = 1;
    const auto sim = Instrument(options);
    ASSERT_TRUE(sim);
    Start(1000);
    ASSERT_TRUE(WaitUntil([] { return TestCycle.load() > 2; }));
    ASSERT_TRUE(ExecSql("drop table newdata"));
    ASSERT_TRUE(Ended());  // without a stop request
    EXPECT_FALSE(StopRequested.load());

    EXPECT_EQ(view_->Messages(),
              std::vector<std::string>{"数据库操作失败，测试已停止。\nno such table: newdata"});
    // The message comes before the thread's last changes (start enabled, label emptied).
    const std::vector<Recorded> changes = view_->Changes();
    ASSERT_GE(changes.size(), 3u);
    EXPECT_EQ(changes[changes.size() - 3].change.kind, ViewChange::kMessage);
    bool logged = false;
    for (const std::string& line : LogLines("Except")) {
      logged |= line.rfind(" insert into newdata(", 0) == 0;
    }
    EXPECT_EQ(logged, c.log_writable);
    std::error_code ec;
    std::filesystem::remove_all(dir_ + "Log", ec);
  }
}

TEST_F(AcquisitionStateTest, AFailedConfigurationStatementSaysWhy) {
  ASSERT_TRUE(ExecSql("drop table config"));
  ModuleCount = 0;  // differs from the instrument's 1: the update runs, and fails
  sim::SimOptions options;
  options.modules = 1;
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  Start(1000);
  ASSERT_TRUE(Ended());
  EXPECT_EQ(view_->Messages(),
            std::vector<std::string>{"数据库操作失败，测试已停止。\nno such table: config"});
}

TEST(LastSqlErrorTest, IsTheTextOfThisThreadsLastFailure) {
  char pattern[] = "/tmp/tcs_sqlerr_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  SetAppDir(std::string(pattern) + "/");
  CreateTables();
  ASSERT_TRUE(ConnectDatabase());
  EXPECT_FALSE(ExecSql("select * from nowhere"));
  EXPECT_EQ(LastSqlError(), "no such table: nowhere");
  // Success leaves it; another thread's failure is that thread's.
  EXPECT_TRUE(ExecSql("select * from config"));
  std::string other;
  std::thread([&other] {
    ResultSet rs;
    EXPECT_FALSE(OpenQuery("select nosuch from config", rs));
    other = LastSqlError();
  }).join();
  EXPECT_EQ(other, "no such column: nosuch");
  EXPECT_EQ(LastSqlError(), "no such table: nowhere");
  CloseSharedConnection();
  SetAppDir("");
  std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace tcs
