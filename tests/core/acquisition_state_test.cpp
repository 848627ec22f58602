// What the acquisition thread tells the user about its state: the connection panel when the
// instrument goes away and comes back, the message when a statement ends the test, and the wait
// while another connection holds the database.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/acquisition.h"
#include "acquisition/acquisition_owner.h"
#include "acquisition/acquisition_store.h"
#include "acquisition/program_tables.h"
#include "link/port_choice.h"
#include "link/serial_link.h"
#include "sim/simulator.h"
#include "store/database.h"
#include "tests/core/db_helpers.h"
#include "support/app_dir.h"
#include "support/clock.h"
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
  options.hangup_after = 2;
  options.return_after_s = 1;
  options.link_path = dir_ + "instrument";
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  view_->StopAfterCycle(4);
  Start(1000);
  ASSERT_TRUE(Ended(milliseconds(60000)));
  EXPECT_EQ(state().cycle.load(), 5);

  // While the instrument is away its link is gone: the port cannot be opened again, and the
  // panel goes on saying so. Said once per loss, however often the scan finds the port missing
  // meanwhile: never twice in a row. A loaded machine may add attempts whose answer missed its
  // budget, each of them shown with the port.
  const std::vector<Attempt> attempts = ConnectionAttempts(view_->PanelTexts(), options.link_path);
  ASSERT_GE(attempts.size(), 2u);
  EXPECT_EQ(attempts.back(), Attempt::kConnected);
  // The loss between two readings (after the second, unless a loaded machine lost an earlier
  // exchange): panel 1 says so after the one, and says the connection is back before the next,
  // with the test running all the while.
  std::vector<std::vector<std::string>> between_rows;  // panel 1 texts after each row
  for (const Recorded& r : view_->Changes()) {
    const CycleResult* cycle = r.As<CycleResult>();
    if (cycle != nullptr && cycle->taken) between_rows.emplace_back();
    const ConnectionState* state = r.As<ConnectionState>();
    if (!between_rows.empty() && (state != nullptr || r.As<PortTried>() != nullptr)) {
      EXPECT_EQ(r.test_running, 1);
      if (state != nullptr) between_rows.back().push_back(state->Text());
    }
  }
  ASSERT_EQ(between_rows.size(), 4u);
  EXPECT_TRUE(between_rows.back().empty());
  bool lost_and_back = false;
  for (const std::vector<std::string>& texts : between_rows) {
    lost_and_back |= !texts.empty() && texts.front() == "连接失败" && texts.back() == "连接成功";
  }
  EXPECT_TRUE(lost_and_back);
  EXPECT_TRUE(view_->Messages().empty());  // a stop is no failure
}

TEST_F(AcquisitionStateTest, AnInstrumentThatNeverComesBackStaysLostUntilStopped) {
  sim::SimOptions options;
  options.modules = 1;
  options.hangup_after = 1;
  options.return_after_s = -1;
  options.link_path = dir_ + "instrument";
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  Start(1000);
  // Gone for good once the simulator has hung up; the thread then finds the loss. (Before, a
  // loaded machine may show an attempt that failed and was tried again.)
  ASSERT_TRUE(
      WaitUntil([&] { return sim->PtyPath().empty() && view_->LastPanel1() == "连接失败"; }));
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_EQ(view_->LastPanel1(), "连接失败");
  EXPECT_EQ(state().running.load(), 1);  // the test goes on while it tries to reconnect
  state().RequestStop();
  ASSERT_TRUE(Ended());
  EXPECT_EQ(view_->LastPanel1(), "连接失败");
  EXPECT_EQ(state().running.load(), 0);
  const std::vector<Attempt> attempts = ConnectionAttempts(view_->PanelTexts(), options.link_path);
  ASSERT_FALSE(attempts.empty());
  EXPECT_NE(attempts.back(), Attempt::kConnected);
  EXPECT_NE(std::find(attempts.begin(), attempts.end(), Attempt::kLost), attempts.end());
}

// How often panel 1 said "连接失败" right after "连接成功".
int LostAfterConnecting(const std::vector<std::string>& panels) {
  int n = 0;
  for (size_t i = 1; i < panels.size(); ++i) {
    n += panels[i - 1] == "1:连接成功" && panels[i] == "1:连接失败";
  }
  return n;
}

TEST_F(AcquisitionStateTest, ALostConfigurationExchangeShowsAsLost) {
  sim::SimOptions options;
  options.modules = 1;
  // Requests 22, 21, 20, 22, then 23 goes unanswered, on every connection. (An answer that
  // misses its budget on a loaded machine ends a connection sooner; the one after it drops a
  // request earlier, and the next is in step again.)
  options.drop_every = 5;
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  Start(1000);
  ASSERT_TRUE(WaitUntil([&] {
    return LostAfterConnecting(view_->PanelTexts()) >= 2 && CountLog("except", "通讯失败") >= 2;
  }));
  state().RequestStop();
  ASSERT_TRUE(Ended());
  const std::vector<Attempt> attempts = ConnectionAttempts(view_->PanelTexts(), sim->PtyPath());
  EXPECT_GE(std::count(attempts.begin(), attempts.end(), Attempt::kLost), 2);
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
    CreateTables(db());  // newdata again after the case before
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
    ASSERT_TRUE(WaitUntil([this] { return state().cycle.load() > 2; }));
    ASSERT_TRUE(ExecSql(db(), "drop table newdata"));
    ASSERT_TRUE(Ended());  // without a stop request
    EXPECT_FALSE(state().stop_requested.load());

    EXPECT_EQ(view_->Messages(),
              std::vector<std::string>{"数据库操作失败，测试已停止。\nno such table: newdata"});
    // The message comes before the thread's last changes (start enabled, label emptied).
    const std::vector<Recorded> changes = view_->Changes();
    ASSERT_GE(changes.size(), 3u);
    EXPECT_NE(changes[changes.size() - 3].As<Message>(), nullptr);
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
  ASSERT_TRUE(ExecSql(db(), "drop table config"));
  state().config.module_count = 0;  // differs from the instrument's 1: the update runs, and fails
  sim::SimOptions options;
  options.modules = 1;
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  Start(1000);
  ASSERT_TRUE(Ended());
  EXPECT_EQ(view_->Messages(),
            std::vector<std::string>{"数据库操作失败，测试已停止。\nno such table: config"});
}

// ---- another connection holds the database ---------------------------------------------------

// Another program's connection on the database file, as tcscan-cli's import holds it while it
// writes a file.
class OtherConnection {
 public:
  OtherConnection() : db_(DatabaseFileIn(AppDir()), Database::Use::kOperation) {}
  void Lock() { db_.Exec("BEGIN EXCLUSIVE"); }
  void Exec(const std::string& sql) { db_.Exec(sql); }
  void Unlock() { db_.Commit(); }

 private:
  Database db_;
};

// A clock that moves on a second at every reading of it, so that each cycle has a time of its own.
std::function<LocalTime()> AdvancingClock() {
  auto ticks = std::make_shared<std::atomic<int>>(0);
  return [ticks] {
    const int n = (*ticks)++;
    LocalTime t = kPinned;
    t.hour += n / 3600;
    t.minute = n / 60 % 60;
    t.second = n % 60;
    return t;
  };
}

std::vector<std::string> StoreWaitTexts(const RecorderView& view) {
  std::vector<std::string> out;
  for (const StoreWait& wait : view.Of<StoreWait>()) out.push_back(wait.text);
  return out;
}

bool ShowsWaiting(const RecorderView& view, size_t rows) {
  for (const std::string& text : StoreWaitTexts(view)) {
    if (text == StoreWaitText(rows)) return true;
  }
  return false;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Every cycle the test took is a row of newdata, in the order of the cycles, with the time and
// the reading that the data table showed for it. With the advancing clock each time is its own.
void ExpectEveryReadingStoredInOrder(const RecorderView& view, const DbRows& rows,
                                     bool own_times = false) {
  const int taken = view.State().cycle.load() - 1;
  ASSERT_EQ(rows.rows.size(), static_cast<size_t>(taken));
  const auto column = [&rows](const std::string& name) {
    for (size_t i = 0; i < rows.columns.size(); ++i) {
      if (rows.columns[i] == name) return i;
    }
    ADD_FAILURE() << "no column " << name;
    return size_t{0};
  };
  const size_t dtime2 = column("dtime2"), val1 = column("val1");
  for (int r = 1; r <= taken; ++r) {
    const std::vector<DbValue>& row = rows.rows[r - 1];
    EXPECT_EQ(row[dtime2].value_or(""), view.data_table.Cell(1, r)) << r;
    ASSERT_TRUE(row[val1].has_value()) << r;
    EXPECT_EQ(std::stod(*row[val1]), std::stod(view.data_table.Cell(2, r))) << r;
    if (r > 1) {
      if (own_times) {
        EXPECT_LT(rows.rows[r - 2][dtime2].value_or(""), row[dtime2].value_or("")) << r;
      }
      EXPECT_LT(std::stod(*rows.rows[r - 2][val1]), std::stod(*row[val1])) << r;
    }
  }
}

// The interval of the tests that hold the lock elsewhere. With fast receive it sets no pace, only
// the measurement budget (2.9 s, time enough for an answer on a loaded machine: a lost exchange
// would reconnect, and the connect phase's statements would wait for the lock as well) and the
// first locked row's wait (1.5 s).
constexpr int kLockTestIntervalMs = 3000;

sim::SimOptions CountingInstrument() {
  sim::SimOptions options;
  options.modules = 1;
  // Channel 1 counts the replies: each reading differs from the one before.
  options.value_fn = [](int channel, int k) { return channel == 0 ? 1.0 * k : 20.0; };
  return options;
}

TEST_F(AcquisitionStateTest, ALockHeldElsewhereMidTestDelaysRowsButLosesNone) {
  SetBenchClock(AdvancingClock());
  const auto sim = Instrument(CountingInstrument());
  ASSERT_TRUE(sim);
  Start(kLockTestIntervalMs);
  ASSERT_TRUE(CyclesDone(3));

  OtherConnection other;
  other.Lock();
  const int locked_at = state().cycle.load();
  const auto held_since = SteadyClock::now();
  // Held past the busy timeout, and while the test goes on taking readings.
  const bool spanned = WaitUntil(
      [&] {
        return state().cycle.load() > locked_at + 5 &&
               SteadyClock::now() - held_since > milliseconds(db().BusyTimeoutMs() + 1000);
      },
      milliseconds(120000));
  const int running_while_held = state().running.load();
  const bool shown_waiting = ShowsWaiting(*view_, 5);
  other.Unlock();
  ASSERT_TRUE(spanned);
  EXPECT_EQ(running_while_held, 1);
  EXPECT_TRUE(shown_waiting);
  // The rows go in once the lock is free, and the status bar says nothing more.
  ASSERT_TRUE(WaitUntil([&] {
    const std::vector<std::string> texts = StoreWaitTexts(*view_);
    return !texts.empty() && texts.back().empty();
  }));
  state().RequestStop();
  ASSERT_TRUE(Ended());

  EXPECT_TRUE(view_->Messages().empty());
  ExpectEveryReadingStoredInOrder(*view_, Query("select * from newdata order by ID"), true);
  // The data table grew one row per cycle, at once, also while its row waited.
  const std::vector<CycleResult> growth = view_->Taken();
  ASSERT_EQ(growth.size(), static_cast<size_t>(state().cycle.load() - 1));
  for (size_t i = 0; i < growth.size(); ++i) EXPECT_EQ(growth[i].cycle, static_cast<int>(i) + 1);
  // With each row, the rows newdata holds: never one still waiting, all once the lock is free.
  ASSERT_GT(growth.size(), static_cast<size_t>(locked_at + 4));
  // Cycle locked_at + 4, lock held: at most the rows up to cycle locked_at, whose number was read
  // after the lock was taken but which may have stored its row just before.
  EXPECT_LE(growth[locked_at + 3].stored_through, locked_at);
  for (size_t i = 1; i < growth.size(); ++i) {
    EXPECT_GE(growth[i].stored_through, growth[i - 1].stored_through);
  }
  EXPECT_EQ(growth.back().stored_through, growth.back().cycle);
  // The wait counted up one row per cycle, then went away.
  const std::vector<std::string> texts = StoreWaitTexts(*view_);
  ASSERT_GE(texts.size(), 6u);
  for (size_t i = 0; i + 1 < texts.size(); ++i) EXPECT_EQ(texts[i], StoreWaitText(i + 1)) << i;
  EXPECT_EQ(texts.back(), "");
  // Logged once when the wait began and once when it ended; no failed statement.
  const std::vector<std::string> lines = LogLines("Except");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(StartsWith(lines[0], "数据库被占用，读数暂存待写入.")) << lines[0];
  EXPECT_EQ(lines[1], "数据库已空闲，暂存的读数已写入");
  ExpectEndedCleanly();
}

TEST_F(AcquisitionStateTest, AStopWhileTheLockLastsStoresTheRowsOnceItIsFree) {
  SetBenchClock(AdvancingClock());
  const auto sim = Instrument(CountingInstrument());
  ASSERT_TRUE(sim);
  Start(kLockTestIntervalMs);
  ASSERT_TRUE(CyclesDone(2));
  OtherConnection other;
  other.Lock();
  const bool waiting = WaitUntil([&] { return ShowsWaiting(*view_, 3); });
  state().RequestStop();
  // The end of the test waits for the lock, and says so.
  const bool storing = WaitUntil([&] {
    const std::vector<std::string> labels = view_->Labels();
    return !labels.empty() && labels.back() == "正在写入暂存的读数......";
  });
  const bool still_running = Running();
  other.Unlock();
  ASSERT_TRUE(waiting);
  ASSERT_TRUE(storing);
  EXPECT_TRUE(still_running);
  ASSERT_TRUE(Ended());

  EXPECT_TRUE(view_->Messages().empty());
  ExpectEveryReadingStoredInOrder(*view_, Query("select * from newdata order by ID"), true);
  EXPECT_EQ(StoreWaitTexts(*view_).back(), "");
  ExpectEndedCleanly();
}

TEST_F(AcquisitionStateTest, RowsStillLockedOutAtTheEndGoToAFileBesideTheDatabase) {
  struct Case {
    const char* name;
    bool file_writable;
  };
  for (const Case& c : {Case{"file written", true}, Case{"file blocked", false}}) {
    SCOPED_TRACE(c.name);
    NewView();
    ASSERT_TRUE(ExecSql(db(), "delete from newdata"));
    // A short busy timeout: the end of the test gives up on the lock after four of them.
    db().SetBusyTimeoutMs(100);
    const std::string path = PendingRowsPath(DatabaseFileIn(AppDir()), "20240501100000");
    std::error_code ec;
    std::filesystem::remove_all(dir_ + "Log", ec);
    std::filesystem::remove_all(path, ec);
    if (!c.file_writable) std::filesystem::create_directories(path);  // in the file's place

    const auto sim = Instrument(CountingInstrument());
    ASSERT_TRUE(sim);
    Start(kLockTestIntervalMs);
    ASSERT_TRUE(CyclesDone(2));
    const int stored_before = state().cycle.load() - 1;
    OtherConnection other;
    other.Lock();
    const bool waiting = WaitUntil([&] { return ShowsWaiting(*view_, 3); });
    state().RequestStop();
    const bool ended = Ended(milliseconds(30000));
    other.Unlock();
    ASSERT_TRUE(waiting);
    ASSERT_TRUE(ended);

    const DbRows stored = Query("select * from newdata order by ID");
    const size_t left = static_cast<size_t>(state().cycle.load() - 1) - stored.rows.size();
    EXPECT_GE(left, 3u);
    EXPECT_GE(stored.rows.size(), static_cast<size_t>(stored_before));
    const std::string count = std::to_string(left);
    std::vector<std::string> statements;
    if (c.file_writable) {
      EXPECT_EQ(view_->Messages(), std::vector<std::string>{
                                       count + " 条读数未能写入数据库，已保存到文件：\n" + path});
      std::ifstream in(path);
      for (std::string line; std::getline(in, line);) {
        if (!StartsWith(line, "--")) statements.push_back(line);
      }
    } else {
      EXPECT_EQ(view_->Messages(),
                std::vector<std::string>{count + " 条读数未能写入数据库，也未能保存到文件：\n" +
                                         path + "\n读数已记入日志。"});
      for (const std::string& line : LogLines("Except")) {
        if (StartsWith(line, " insert into newdata(")) statements.push_back(line + ";");
      }
    }
    // The statements of the rows left, in order; run now, they complete the test's rows.
    ASSERT_EQ(statements.size(), left);
    for (const std::string& statement : statements) {
      ASSERT_EQ(statement.back(), ';');
      ASSERT_TRUE(ExecSql(db(), statement.substr(0, statement.size() - 1))) << statement;
    }
    ExpectEveryReadingStoredInOrder(*view_, Query("select * from newdata order by ID"));
    EXPECT_EQ(StoreWaitTexts(*view_).back(), "");
    ExpectEndedCleanly();
  }
}

TEST_F(AcquisitionStateTest, AFullDatabaseStillEndsTheTestWithSQLitesText) {
  const auto sim = Instrument(CountingInstrument());
  ASSERT_TRUE(sim);
  // The database may not grow past its present size: soon a row finds no room.
  const DbRows pages = Query("pragma page_count");
  ASSERT_EQ(pages.rows.size(), 1u);
  ASSERT_TRUE(ExecSql(db(), "pragma max_page_count = " + *pages.rows[0][0]));
  Start(1000);
  ASSERT_TRUE(Ended(milliseconds(60000)));  // without a stop request
  EXPECT_FALSE(state().stop_requested.load());
  EXPECT_EQ(view_->Messages(),
            std::vector<std::string>{"数据库操作失败，测试已停止。\ndatabase or disk is full"});
  // The cycle whose row found no room is not taken; every one before it is stored.
  EXPECT_TRUE(StoreWaitTexts(*view_).empty());
  ExpectEveryReadingStoredInOrder(*view_, Query("select * from newdata order by ID"));
  ExpectEndedCleanly();
}

TEST_F(AcquisitionStateTest, ADamagedTableWhileRowsWaitEndsTheTestAndKeepsTheRows) {
  const auto sim = Instrument(CountingInstrument());
  ASSERT_TRUE(sim);
  Start(kLockTestIntervalMs);
  ASSERT_TRUE(CyclesDone(2));
  OtherConnection other;
  other.Lock();
  const bool waiting = WaitUntil([&] { return ShowsWaiting(*view_, 2); });
  const int stored_before = static_cast<int>(Query("select * from newdata").rows.size());
  other.Exec("drop table newdata");
  other.Unlock();
  ASSERT_TRUE(waiting);
  ASSERT_TRUE(Ended());  // without a stop request
  EXPECT_FALSE(state().stop_requested.load());

  // The failure's box first, then where the rows went that the table could not take.
  const std::string path = PendingRowsPath(DatabaseFileIn(AppDir()), "20240501100000");
  const std::string left = std::to_string(state().cycle.load() - 1 - stored_before);
  EXPECT_EQ(view_->Messages(),
            (std::vector<std::string>{"数据库操作失败，测试已停止。\nno such table: newdata",
                                      left + " 条读数未能写入数据库，已保存到文件：\n" + path}));
  int saved = 0;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) saved += StartsWith(line, "insert into newdata(");
  EXPECT_EQ(std::to_string(saved), left);
  ExpectEndedCleanly();
}

// The failure of one statement on db, or none.
std::optional<DbError> FailureOf(const std::function<void()>& statement) {
  try {
    statement();
  } catch (const DbError& e) {
    return e;
  }
  return std::nullopt;
}

TEST(DbErrorLockedTest, TellsAnotherConnectionsLockFromOtherFailures) {
  char pattern[] = "/tmp/tcs_sqllock_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = std::string(pattern) + "/";
  {
    Database db(DatabaseFileIn(folder), Database::Use::kFolder, 100);
    CreateTables(db);
    db.Connect();  // as the program starts: the file in WAL mode before the other connection
    const std::string insert =
        "insert into newdata(val1, dtime2) values (1, '2024-05-01 10:00:00')";
    {
      Database other = db.OpenOperation();
      other.Exec("BEGIN EXCLUSIVE");
      std::optional<DbError> e = FailureOf([&] { db.Exec(insert); });
      ASSERT_TRUE(e);
      EXPECT_TRUE(e->Locked());
      EXPECT_STREQ(e->what(), "database is locked");
      EXPECT_EQ(e->Sql(), insert);
      // A wait that is given up returns at once, and still says why.
      const std::atomic<bool> give_up{true};
      e = FailureOf([&] { db.ExecWithin(insert, 600000, &give_up); });
      ASSERT_TRUE(e);
      EXPECT_TRUE(e->Locked());
      e = FailureOf([&] { db.ExecWithin(insert, 50); });
      ASSERT_TRUE(e);
      EXPECT_TRUE(e->Locked());
      // Any other failure is no lock, also while one is held.
      e = FailureOf([&] { db.ExecWithin("insert into nowhere values (1)", 50); });
      ASSERT_TRUE(e);
      EXPECT_FALSE(e->Locked());
      e = FailureOf([&] { db.Exec(insert + " garbage"); });
      ASSERT_TRUE(e);
      EXPECT_FALSE(e->Locked());
      other.Exec("COMMIT");
    }
    EXPECT_FALSE(FailureOf([&] { db.ExecWithin(insert, 50); }));
    EXPECT_EQ(db.Query("select count(*) as n from newdata").AsInt("n"), 1);
  }
  std::filesystem::remove_all(pattern);
}

TEST(DbErrorTextTest, IsSqlitesTextWithTheStatementAndWhetherItWasAQuery) {
  char pattern[] = "/tmp/tcs_sqlerr_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  {
    Database db(DatabaseFileIn(std::string(pattern) + "/"));
    CreateTables(db);
    std::optional<DbError> e = FailureOf([&] { db.Exec("select * from nowhere"); });
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->what(), "no such table: nowhere");
    EXPECT_EQ(e->Sql(), "select * from nowhere");
    EXPECT_FALSE(e->Query());
    // Another thread's failure on the same connection is that thread's own.
    std::optional<DbError> other;
    std::thread([&] { other = FailureOf([&] { db.Query("select nosuch from config"); }); }).join();
    ASSERT_TRUE(other);
    EXPECT_STREQ(other->what(), "no such column: nosuch");
    EXPECT_TRUE(other->Query());
    EXPECT_FALSE(other->LogLost());
  }
  std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace tcs
