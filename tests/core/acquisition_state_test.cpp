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
#include "tests/core/log_fixture.h"

namespace tcs {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

bool WaitUntil(const std::function<bool()>& done, milliseconds limit = milliseconds(30000)) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

// Records the changes; the user presses stop once the given cycle has been shown.
class RecorderView : public AcquisitionView {
 public:
  void Apply(const std::vector<ViewChange>& changes) override {
    bool stop = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const ViewChange& c : changes) {
        changes_.push_back(c);
        if (c.kind == ViewChange::kDataRowsAtLeast && c.a == stop_after_cycle_ + 1) stop = true;
      }
    }
    if (stop) RequestStop();
  }
  void StopAfterCycle(int cycle) { stop_after_cycle_ = cycle; }

  std::vector<ViewChange> Changes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return changes_;
  }
  // Panel changes as "panel:text".
  std::vector<std::string> PanelTexts() const {
    std::vector<std::string> out;
    for (const ViewChange& c : Changes()) {
      if (c.kind == ViewChange::kStatusPanel) out.push_back(std::to_string(c.a) + ":" + c.text);
    }
    return out;
  }
  std::string LastPanel1() const {
    std::string last;
    for (const ViewChange& c : Changes()) {
      if (c.kind == ViewChange::kStatusPanel && c.a == 1) last = c.text;
    }
    return last;
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const ViewChange& c : Changes()) {
      if (c.kind == ViewChange::kMessage) out.push_back(c.text);
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<ViewChange> changes_;
  int stop_after_cycle_ = -1;
};

class AcquisitionStateTest : public LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    CreateTables();
    ASSERT_TRUE(ConnectDatabase());
    ResetTestStateForTest();
    ASSERT_TRUE(LoadConfigCache());
    SetFastReceive(true);
    NewView();
  }

  // A fresh view with its own owner of the thread; the previous thread must have ended.
  void NewView() {
    owner_.reset();
    view_ = std::make_unique<RecorderView>();
    owner_ = std::make_unique<AcquisitionOwner>(view_.get());
  }

  void TearDown() override {
    RequestStop();
    if (!Ended()) {
      ADD_FAILURE() << "the acquisition thread did not end";
      owner_.release();  // the thread may still draw through the view: leave both
      view_.release();
    }
    owner_.reset();  // joins and frees the ended thread
    SetFastReceive(false);
    CloseSharedConnection();
    LogFixture::TearDown();
  }

  // What the start button does.
  void Start(int interval_ms) {
    StopRequested = false;
    TsmThread_gz* thread = owner_->Create();
    ASSERT_NE(thread, nullptr);
    thread->IntervalMs = interval_ms;
    TestCycle = 1;
    ASSERT_TRUE(owner_->Resume());
  }

  static std::unique_ptr<sim::Simulator> Instrument(const sim::SimOptions& options) {
    auto sim = std::make_unique<sim::Simulator>(options);
    if (!sim->Start()) return nullptr;
    SetPortChoice(options.link_path.empty() ? sim->PtyPath() : options.link_path);
    return sim;
  }

  static bool Ended(milliseconds limit = milliseconds(30000)) {
    return WaitUntil([] { return AcquisitionThread.load() == nullptr; }, limit);
  }

  std::vector<std::string> LogLines(const std::string& name) const {
    const std::string file = ReadLog(name);
    std::vector<std::string> lines;
    if (file == "<missing>") return lines;
    const std::string text = Cp936ToUtf8(file);
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      const std::string line = text.substr(start, end - start);
      const size_t stamp_end = line.find("] ");
      lines.push_back(stamp_end == std::string::npos ? line : line.substr(stamp_end + 2));
    }
    return lines;
  }

  std::unique_ptr<RecorderView> view_;
  std::unique_ptr<AcquisitionOwner> owner_;
};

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
    const std::vector<ViewChange> changes = view_->Changes();
    ASSERT_GE(changes.size(), 3u);
    EXPECT_EQ(changes[changes.size() - 3].kind, ViewChange::kMessage);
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
