// The acquisition thread against the in-process simulator on a pseudo-terminal, with a recorder
// view that applies every change to real grid objects; plus its pure helpers.
#include "acquisition/acquisition.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/acquisition_owner.h"
#include "acquisition/acquisition_run.h"
#include "acquisition/acquisition_store.h"
#include "acquisition/cycle_schedule.h"
#include "link/port_choice.h"
#include "link/serial_link.h"
#include "grids/grids.h"
#include "sim/silent_port.h"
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

// ---- pure helpers ---------------------------------------------------------------------------

TEST(MeasurementBudgetTest, IntervalMinusOneHundredWithAFloor) {
  const std::pair<int, uint32_t> cases[] = {
      {1000, 900}, {60000, 59900}, {300, 200}, {201, 101}, {200, 100},
      {150, 100},  {100, 100},     {0, 100},   {-5, 100},  {59940000, 59939900},
  };
  for (const auto& [interval, budget] : cases) {
    EXPECT_EQ(MeasurementBudgetMs(interval), budget) << interval;
  }
}

TEST(CycleScheduleTest, CyclesStartOneIntervalApartWithoutDrift) {
  CycleSchedule schedule;
  EXPECT_EQ(schedule.NextStart(5000, 300), 5000);  // the first cycle starts at once
  schedule.Started(5000);
  EXPECT_EQ(schedule.NextStart(5210, 300), 5300);  // early: wait for the due time
  schedule.Started(5300);
  EXPECT_EQ(schedule.NextStart(5620, 300), 5600);  // a little late: keep the grid
  schedule.Started(5600);
  EXPECT_EQ(schedule.NextStart(6199, 300), 5900);
  EXPECT_EQ(schedule.NextStart(6200, 300), 6200);  // a whole interval behind: start again
  EXPECT_EQ(schedule.NextStart(9000, 300), 9000);
  EXPECT_EQ(schedule.NextStart(5601, 0), 5601);  // interval 0: never waits
  EXPECT_EQ(schedule.NextStart(5601, -10), 5601);
}

// A millisecond clock of the test's own: it moves only when the schedule waits on it (the whole
// wait, or half of it when a stop request cuts the wait short) or when a cycle works.
struct SimulatedCycleClock {
  int64_t now = 0;
  bool stop_in_wait = false;
  std::vector<int64_t> waits;  // every wait asked for, in order
  CycleClock Clock() {
    return CycleClock{[this] { return now; },
                      [this](int64_t ms) {
                        waits.push_back(ms);
                        now += stop_in_wait ? ms / 2 : ms;
                        return stop_in_wait;
                      }};
  }
};

TEST(CycleScheduleTest, ACycleThatTakesOnlyItsBudgetStillWaitsForTheInterval) {
  // The thread's own wait on a simulated clock: each cycle's exchange lasts its budget plus a
  // little work; the recorded starts stay on the grid, the clock waits only for what lies ahead.
  struct Case {
    int interval, work;
    std::vector<int64_t> starts;  // as recorded in the schedule
    std::vector<int64_t> waits;
  };
  const Case cases[] = {
      {300, 5, {0, 300, 600, 900}, {95, 95, 95}},  // the 200 ms exchange ends early
      {300, 90, {0, 300, 600, 900}, {10, 10, 10}},  // 290 ms of 300: still on the grid
      {1000, 0, {0, 1000, 2000, 3000}, {100, 100, 100}},
      {0, 3, {0, 103, 206, 309}, {}},  // interval 0: the 100 ms floor, back to back, no wait
      // 350 ms cycles every 300 ms: late each time, the grid kept until a whole interval behind,
      // then the schedule starts again from now (2100); never a wait.
      {300, 150, {0, 300, 600, 900, 1200, 1500, 2100, 2400}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    CycleSchedule schedule;
    SimulatedCycleClock clock;
    std::vector<int64_t> starts;
    for (size_t i = 0; i < c.starts.size(); ++i) {
      const int64_t start = WaitForCycleStart(schedule, clock.Clock(), c.interval, false);
      starts.push_back(start);
      // The cycle begins at once once the wait is over: never before its recorded start.
      EXPECT_GE(clock.now, start) << i;
      clock.now += MeasurementBudgetMs(c.interval) + c.work;
    }
    EXPECT_EQ(starts, c.starts);
    EXPECT_EQ(clock.waits, c.waits);
  }
}

TEST(CycleScheduleTest, FastReceiveStartsEachCycleAtOnceAndAStopCutsTheWaitShort) {
  // Test mode: however long the interval, a cycle starts when the previous one ends.
  CycleSchedule fast;
  SimulatedCycleClock clock;
  for (int64_t expected : {0, 40, 80}) {
    EXPECT_EQ(WaitForCycleStart(fast, clock.Clock(), 60000, true), expected);
    clock.now += 40;
  }
  EXPECT_TRUE(clock.waits.empty());

  // A stop request during the wait ends it early; the start is recorded all the same, so a
  // cycle that still runs keeps the grid.
  CycleSchedule schedule;
  SimulatedCycleClock stopped;
  EXPECT_EQ(WaitForCycleStart(schedule, stopped.Clock(), 1000, false), 0);
  stopped.now = 900;
  stopped.stop_in_wait = true;
  EXPECT_EQ(WaitForCycleStart(schedule, stopped.Clock(), 1000, false), 1000);
  EXPECT_EQ(stopped.waits, std::vector<int64_t>{100});
  EXPECT_EQ(stopped.now, 950);
  stopped.stop_in_wait = false;
  EXPECT_EQ(WaitForCycleStart(schedule, stopped.Clock(), 1000, false), 2000);
  EXPECT_EQ(stopped.waits, (std::vector<int64_t>{100, 1050}));
}

TEST(StoreWaitTest, ACycleWaitsForALockWithinItsIntervalAndLessOnceRowsWait) {
  struct Case {
    int interval, busy_timeout;
    bool rows_waiting;
    int wait;
  };
  const Case cases[] = {
      {60000, 5000, false, 5000},  // a long interval: the whole busy timeout
      {1000, 5000, false, 500},    // half the interval, so the next reading keeps its time
      {300, 5000, false, 150},
      {0, 5000, false, 100},  // interval 0: the floor
      {-5, 5000, false, 100},
      {1000, 50, false, 50},  // never more than the busy timeout
      {60000, 5000, true, 100},  // rows waiting: the next cycle tries again anyway
      {1000, 5000, true, 100},
      {1000, 20, true, 20},
      {1000, -1, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InsertBusyWaitMs(c.interval, c.busy_timeout, c.rows_waiting), c.wait)
        << c.interval << " " << c.busy_timeout << " " << c.rows_waiting;
  }
  EXPECT_EQ(EndStoreWaitMs(5000), 20000);
  EXPECT_EQ(EndStoreWaitMs(100), 400);
  EXPECT_EQ(StoreWaitText(1), "数据库被占用，1 条读数待写入");
  EXPECT_EQ(StoreWaitText(300), "数据库被占用，300 条读数待写入");
  EXPECT_EQ(PendingRowsPath("/opt/tcscan/ZEB_DATA.db", "20240501100000"),
            "/opt/tcscan/ZEB_DATA_未写入读数_20240501100000.sql");
  EXPECT_EQ(PendingRowsPath("ZEB_DATA.db", "20240501100000"),
            "ZEB_DATA_未写入读数_20240501100000.sql");
}

TEST(ReplyPartsTest, BytesTextsAndTypeLetters) {
  EXPECT_EQ(HexByteText(16), "10");
  EXPECT_EQ(HexByteText(64), "40");
  EXPECT_EQ(HexByteText(0), "00");
  EXPECT_EQ(HexByteText(10), "0A");
  EXPECT_EQ(ReplyByte("FE00022208B882", 9), 8);
  EXPECT_EQ(ReplyByte("FE000222FFB882", 9), 255);
  EXPECT_EQ(ReplyByte("FEFFFF", 9), -1);
  EXPECT_EQ(ReplyByte("FE0002220", 9), -1);
  EXPECT_EQ(ReplyByte("FE000222ZZ", 9), -1);
  // The data between header and checksum, bytes of code page 936 shown as UTF-8.
  EXPECT_EQ(ReplyDataText("FE000521544331D6D0ABCD"), "TC1中");
  EXPECT_EQ(ReplyDataText("FE000121ABCD"), "");
  EXPECT_EQ(ReplyDataText(""), "");
  const char* const letters[] = {"K", "J", "T", "E", "S", "N", "B", "R"};
  for (int code = 0; code < 8; ++code) {
    EXPECT_EQ(SensorTypeLetter(HexByteText(code)), letters[code]);
  }
  for (const char* code : {"08", "09", "FF", "", "0", "7"}) {
    EXPECT_EQ(SensorTypeLetter(code), "") << code;
  }
}

// ---- the thread -----------------------------------------------------------------------------

// Matches a small pattern: 'd' one or more digits, 'x' one upper-case hex digit, '-?' an
// optional minus; every other character stands for itself.
bool IsTextOf(const std::string& text, const std::string& pattern) {
  size_t t = 0;
  for (size_t p = 0; p < pattern.size(); ++p) {
    const char c = pattern[p];
    if (c == '-' && p + 1 < pattern.size() && pattern[p + 1] == '?') {
      if (t < text.size() && text[t] == '-') ++t;
      ++p;
    } else if (c == 'd') {
      const size_t start = t;
      while (t < text.size() && std::isdigit(static_cast<unsigned char>(text[t]))) ++t;
      if (t == start) return false;
    } else if (c == 'x') {
      if (t >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[t])) ||
          std::islower(static_cast<unsigned char>(text[t]))) {
        return false;
      }
      ++t;
    } else {
      if (t >= text.size() || text[t] != c) return false;
      ++t;
    }
  }
  return t == text.size();
}

class AcquisitionTest : public AcquisitionFixture {};

TEST_F(AcquisitionTest, OneThreadAtATimeJoinedAndFreedByItsOwner) {
  bench_->Port().Set("");  // nothing ever opens: the thread searches until stopped
  Start(1000);
  TsmThread_gz* first = owner_->Current();
  EXPECT_TRUE(Running());
  // A second start leaves the running thread alone.
  EXPECT_EQ(owner_->Create(), nullptr);
  EXPECT_FALSE(owner_->Resume());
  EXPECT_FALSE(owner_->Reap());
  EXPECT_EQ(owner_->Current(), first);

  ASSERT_TRUE(StopAndWait());
  // The finished notification is the thread's very last step, after it has ended.
  ASSERT_TRUE(WaitUntil([this] { return finished_.load() == 1; }, milliseconds(10000)));
  ExpectEndedCleanly();
  EXPECT_EQ(owner_->Current(), first);  // until its owner joins it
  EXPECT_TRUE(owner_->Reap());
  EXPECT_EQ(owner_->Current(), nullptr);
  EXPECT_TRUE(owner_->Reap());

  // The next start gets a new thread; an object created but never started is freed by Reap.
  ASSERT_NE(owner_->Create(), nullptr);
  EXPECT_NE(owner_->Current(), nullptr);
  EXPECT_FALSE(Running());  // created, not started
  EXPECT_TRUE(owner_->Reap());
  EXPECT_EQ(owner_->Current(), nullptr);
  EXPECT_EQ(finished_.load(), 1);

  // An owner that goes while its thread runs stops and joins it; the end is still shown.
  NewView();
  Start(1000);
  owner_.reset();
  EXPECT_FALSE(Running());
  EXPECT_EQ(finished_.load(), 2);
  ExpectEndedCleanly();
}

TEST_F(AcquisitionTest, ConnectsReadsTheConfigurationAndMeasures) {
  // The cache already says 2 modules while the table says 1: no module statement runs.
  // The cache's 0 decimals differ from what the instrument reports: the table gets 1.
  ASSERT_TRUE(ExecSql(db(), "update config set pointcnt='5', mode2type='X'"));
  state().config.module_count = 2;
  state().config.point_count = 0;
  sim::SimOptions options;
  options.modules = 2;
  options.sensor_types = {9, 2};  // module 1 reports a code outside the table
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  ASSERT_TRUE(RunCycles(2, 1000));

  // Connected, after attempts whose answer missed its budget on a loaded machine, if any.
  const std::vector<Attempt> attempts = ConnectionAttempts(view_->PanelTexts(), sim->PtyPath());
  ASSERT_FALSE(attempts.empty());
  EXPECT_EQ(attempts.back(), Attempt::kConnected);
  EXPECT_EQ(view_->channel_list.Cell(1, 1), "TC20240001");
  EXPECT_EQ(view_->channel_list.Cell(1, 2), "TCS-6400");

  const DbRows config = Query("select * from config");
  EXPECT_EQ(Value(config, 0, "modecnt"), "1");
  EXPECT_EQ(Value(config, 0, "pointcnt"), "1");
  EXPECT_EQ(Value(config, 0, "mode1type"), "");
  EXPECT_EQ(Value(config, 0, "mode2type"), "T");
  EXPECT_EQ(state().config.module_count.load(), 2);
  EXPECT_EQ(state().config.point_count.load(), 1);
  EXPECT_EQ(state().config.ModuleType(1), "");
  EXPECT_EQ(state().config.ModuleType(2), "T");

  const DataTable& table = view_->data_table;
  EXPECT_EQ(table.Cell(2, 0), "CH1");
  EXPECT_EQ(table.Cell(17, 0), "CH16");
  EXPECT_EQ(table.ColumnWidth(17), 80);
  EXPECT_EQ(table.Cell(18, 0), "");

  // StartLiveChart rebuilds for 16 channels with the test running, then the stop button is enabled.
  const std::vector<Recorded> changes = view_->Changes();
  size_t showway = 0;
  while (showway < changes.size() && changes[showway].As<ShowWay>() == nullptr) ++showway;
  ASSERT_LT(showway + 1, changes.size());
  EXPECT_EQ(changes[showway].As<ShowWay>()->channels, 16);
  EXPECT_TRUE(changes[showway].As<ShowWay>()->rebuild);
  EXPECT_EQ(changes[showway].test_running, 1);
  EXPECT_NE(changes[showway + 1].As<StopEnabled>(), nullptr);
  // The test runs once the configuration is read: not yet while connecting.
  for (const Recorded& r : changes) {
    const ConnectionState* state = r.As<ConnectionState>();
    if (state == nullptr && r.As<PortTried>() == nullptr) continue;
    EXPECT_EQ(r.test_running, 0);
    if (state != nullptr && state->connected) break;
  }
  EXPECT_EQ(view_->value_map.Cell(0, 0), "CH1        ℃");
  EXPECT_EQ(view_->value_map.Cell(7, 2), "CH16    T    ℃");

  // Two cycles: labels, data rows, value map, statistics.
  EXPECT_EQ(view_->Labels(),
            (std::vector<std::string>{"正在进行第1次测试......", "正在进行第2次测试......", ""}));
  EXPECT_EQ(state().cycle.load(), 3);
  for (int row = 1; row <= 2; ++row) {
    EXPECT_EQ(table.Cell(0, row), std::to_string(row));
    EXPECT_EQ(table.Cell(1, row), kPinnedText);
    for (int column = 2; column < 18; ++column) {
      EXPECT_TRUE(IsTextOf(table.Cell(column, row), "-?d.d")) << table.Cell(column, row);
    }
    EXPECT_EQ(table.Cell(18, row), "");
  }
  EXPECT_EQ(view_->value_map.Cell(7, 3), table.Cell(17, 2));
  EXPECT_EQ(view_->value_map.Cell(0, 5), "");
  EXPECT_FALSE(view_->channel_list.Cell(1, 26).empty());
  EXPECT_EQ(view_->channel_list.Cell(1, 27), "");
  EXPECT_EQ(view_->Of<StopEnabled>().size(), 1u);
  ExpectEndedCleanly();
}

TEST_F(AcquisitionTest, StatisticsDataRowsAndStoredReadings) {
  sim::SimOptions options;
  options.modules = 1;
  options.decimals_code = 1;  // two decimals
  options.value_fn = [](int channel, int k) {
    if (channel == 0) return k % 3 == 0 ? 25.0 : (k % 3 == 1 ? 26.0 : 24.0);
    return 10.0 + channel * 0.25;
  };
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  ASSERT_TRUE(RunCycles(3, 1000));

  EXPECT_EQ(view_->channel_list.Cell(1, 11), "26.00,24.00,25.00");
  EXPECT_EQ(view_->channel_list.Cell(1, 18), "11.75,11.75,11.75");
  const DataTable& table = view_->data_table;
  const char* const first[] = {"25.00", "26.00", "24.00"};
  for (int row = 1; row <= 3; ++row) {
    EXPECT_EQ(table.Cell(0, row), std::to_string(row));
    EXPECT_EQ(table.Cell(2, row), first[row - 1]);
    EXPECT_EQ(table.Cell(9, row), "11.75");
  }
  EXPECT_EQ(table.RowCount(), 4);  // the headings and one row per reading, none empty
  EXPECT_EQ(view_->value_map.Cell(0, 1), "24.00");
  EXPECT_EQ(view_->value_map.Cell(7, 1), "11.75");

  const DbRows rows = Query("select * from newdata order by ID");
  ASSERT_EQ(rows.rows.size(), 3u);
  for (size_t r = 0; r < 3; ++r) {
    EXPECT_EQ(std::stod(*Value(rows, r, "val1")), std::stod(first[r]));
    EXPECT_EQ(std::stod(*Value(rows, r, "val8")), 11.75);
    EXPECT_FALSE(Value(rows, r, "val9").has_value());
    EXPECT_EQ(Value(rows, r, "dtime2"), kPinnedText);
  }
  ExpectEndedCleanly();
}

TEST_F(AcquisitionTest, DataTableGrowsToShowEachNewRow) {
  sim::SimOptions options;
  options.modules = 0;  // the shortest cycles: only the time is stored
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  ASSERT_TRUE(RunCycles(21, 1000));
  EXPECT_EQ(view_->data_table.RowCount(), 22);
  EXPECT_EQ(view_->data_table.Cell(0, 21), "21");
  const std::vector<CycleResult> taken = view_->Taken();
  ASSERT_EQ(taken.size(), 21u);
  EXPECT_EQ(taken.back().cycle, 21);
  EXPECT_EQ(Query("select * from newdata").rows.size(), 21u);
  EXPECT_EQ(view_->Of<ShowWay>().at(0).channels, 0);
}

using tcs::sim::SilentPort;

TEST_F(AcquisitionTest, ScanWithoutAnInstrumentShowsAndLogsOnlyWhatWasTried) {
  SilentPort silent;
  ASSERT_FALSE(silent.Path().empty());
  const std::string empty_dir = dir_ + "no_ports/";
  std::filesystem::create_directories(empty_dir);
  roots_ = {empty_dir, empty_dir};
  NewBench();
  struct Case {
    std::string choice;
    std::vector<std::string> panels;  // one attempt
    std::string logged;
  };
  const Case cases[] = {
      {silent.Path(), {"0:" + silent.Path(), "1:连接失败"}, "串口不通" + silent.Path()},
      {"", {}, ""},                // no com.set: nothing opens, nothing is said
      {kAutoSelect, {}, ""},       // automatic selection on a machine without ports
      {dir_ + "missing", {}, ""},  // a port that does not open is skipped silently
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    std::error_code ec;
    std::filesystem::remove_all(dir_ + "Log", ec);
    NewView();
    bench_->Port().Set(c.choice);
    Start(1000);
    std::this_thread::sleep_for(milliseconds(800));
    // A port that opens is tried and found silent (however slowly on a loaded machine).
    if (!c.panels.empty()) {
      ASSERT_TRUE(WaitUntil([this] { return view_->PanelTexts().size() >= 2; }));
    }
    EXPECT_TRUE(Running());  // still scanning
    EXPECT_EQ(state().running.load(), 0);
    ASSERT_TRUE(StopAndWait());

    const std::vector<std::string> panels = view_->PanelTexts();
    ASSERT_EQ(panels.size() % 2, 0u);
    if (c.panels.empty()) {
      EXPECT_TRUE(panels.empty());
      EXPECT_TRUE(LogLines("except").empty());
    } else {
      ASSERT_GE(panels.size(), 2u);
      for (size_t i = 0; i < panels.size(); ++i) EXPECT_EQ(panels[i], c.panels[i % 2]);
      EXPECT_EQ(CountLog("except", c.logged), static_cast<int>(panels.size() / 2));
    }
    EXPECT_TRUE(view_->Of<StopEnabled>().empty());
    EXPECT_EQ(view_->Changes().size(), panels.size() + 2);
    ExpectEndedCleanly();
  }
}

TEST_F(AcquisitionTest, AutomaticSelectionTriesEachPortInTurn) {
  SilentPort silent;
  ASSERT_FALSE(silent.Path().empty());
  sim::SimOptions options;
  options.modules = 1;
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  // Three serial devices: one without an instrument, one that does not open, the instrument.
  const std::string sys = dir_ + "sys", dev = dir_ + "dev";
  for (const char* name : {"ttyS1", "ttyS2", "ttyS3"}) {
    std::filesystem::create_directories(sys + "/" + name + "/device");
  }
  std::filesystem::create_directories(dev);
  std::filesystem::create_symlink(silent.Path(), dev + "/ttyS1");
  std::filesystem::create_symlink(sim->PtyPath(), dev + "/ttyS3");
  roots_ = {sys, dev};
  NewBench();
  bench_->Port().Set(kAutoSelect);
  ASSERT_TRUE(RunCycles(1, 1000));
  // ttyS1 (silent), then ttyS3, which connects; ttyS2 never opens and is never shown. A loaded
  // machine may add passes when the instrument's answer missed its budget.
  const std::string s1 = dev + "/ttyS1", s3 = dev + "/ttyS3";
  const std::vector<Attempt> attempts = ConnectionAttempts(view_->PanelTexts(), {s1, s3});
  ASSERT_GE(attempts.size(), 2u);
  EXPECT_EQ(attempts.size() % 2, 0u);  // the last on ttyS3
  EXPECT_EQ(attempts.back(), Attempt::kConnected);
  for (size_t i = 0; i < attempts.size(); i += 2) EXPECT_EQ(attempts[i], Attempt::kNoAnswer) << i;
  EXPECT_EQ(CountLog("except", "串口不通" + s1), static_cast<int>(attempts.size() / 2));
  EXPECT_EQ(Query("select * from newdata").rows.size(), 1u);
}

TEST_F(AcquisitionTest, ReconnectionKeepsTheRowsOfTheTest) {
  sim::SimOptions options;
  options.modules = 1;
  options.value_fn = [](int channel, int k) { return 20.0 + channel + k; };
  options.hangup_after = 3;
  options.return_after_s = 1;
  options.link_path = dir_ + "instrument";
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  ASSERT_TRUE(RunCycles(7, 1000, milliseconds(60000)));
  ASSERT_EQ(state().cycle.load(), 8);

  EXPECT_GE(CountLog("except", "通讯失败"), 1);
  // Connected, lost, connected again. On a loaded machine an answer may miss its budget and add
  // an attempt or a loss; the run still ends connected after at least one loss.
  const std::vector<Attempt> attempts = ConnectionAttempts(view_->PanelTexts(), options.link_path);
  ASSERT_GE(attempts.size(), 2u);
  EXPECT_EQ(attempts.back(), Attempt::kConnected);
  EXPECT_NE(std::find(attempts.begin(), attempts.end(), Attempt::kLost), attempts.end());
  // The test goes on while reconnecting: once it runs, every panel change comes with it running;
  // the loss comes between rows, and rows follow the reconnection.
  const std::vector<Recorded> changes = view_->Changes();
  bool running = false, lost = false, row_after_loss = false;
  for (const Recorded& r : changes) {
    const ConnectionState* state = r.As<ConnectionState>();
    if (running && (state != nullptr || r.As<PortTried>() != nullptr)) {
      EXPECT_EQ(r.test_running, 1);
      lost |= state != nullptr && !state->connected;
    }
    const CycleResult* cycle = r.As<CycleResult>();
    const bool row = cycle != nullptr && cycle->taken;
    running |= row;
    row_after_loss |= lost && row;
  }
  EXPECT_TRUE(row_after_loss);
  // The chart is built on the first connection and kept on every reconnection.
  const std::vector<ShowWay> showway = view_->Of<ShowWay>();
  ASSERT_GE(showway.size(), 2u);
  EXPECT_TRUE(showway[0].rebuild);
  for (size_t i = 1; i < showway.size(); ++i) {
    EXPECT_FALSE(showway[i].rebuild) << i;
    EXPECT_EQ(showway[i].channels, 8) << i;
  }

  // Every cycle of the test is in newdata and in the table, in order.
  const DbRows rows = Query("select * from newdata order by ID");
  ASSERT_EQ(rows.rows.size(), 7u);
  const DataTable& table = view_->data_table;
  double max = -1e9, min = 1e9, sum = 0;
  for (int row = 1; row <= 7; ++row) {
    EXPECT_EQ(table.Cell(0, row), std::to_string(row));
    const std::string text = table.Cell(2, row);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(std::stod(*Value(rows, row - 1, "val1")), std::stod(text));
    const double v = std::stod(text);
    max = std::max(max, v);
    min = std::min(min, v);
    sum += v;
  }
  // The statistics carried on over all seven cycles.
  char expected[64];
  std::snprintf(expected, sizeof expected, "%.2f,%.2f,%.2f", max, min, sum / 7);
  EXPECT_EQ(view_->channel_list.Cell(1, 11), expected);
  ExpectEndedCleanly();
}

long long Ms(SteadyClock::duration d) { return std::chrono::duration_cast<milliseconds>(d).count(); }

// Without fast receive every exchange lasts its whole budget, so that any two cycle labels lie at
// least one budget apart, also when an exchange was lost on a loaded machine and its cycle runs
// again after the reconnection (which only adds time).
void ExpectLabelsAtLeastApart(const std::vector<CycleLabel>& labels, long long budget_ms) {
  for (size_t i = 1; i < labels.size(); ++i) {
    EXPECT_GE(Ms(labels[i].at - labels[i - 1].at), budget_ms - 5) << i;
  }
}

TEST_F(AcquisitionTest, CyclesKeepTheIntervalAndNotJustTheBudget) {
  link_.fast_receive = false;
  NewBench();
  sim::SimOptions options;
  options.modules = 1;
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  // Each request waits 200 ms for its reply; a cycle comes every 300 ms. The schedule itself
  // is tested above as a pure function; here only bounds that a slow machine cannot break: a
  // cycle's label follows the previous one's by at least the 200 ms receive, and the sixth
  // cycle starts no sooner than five intervals after the start.
  const auto started = SteadyClock::now();
  ASSERT_TRUE(RunCycles(6, 300, milliseconds(60000)));
  const std::vector<CycleLabel> labels = CycleLabels(view_->Changes());
  ExpectCyclesInOrder(labels, 6);
  ExpectLabelsAtLeastApart(labels, 200);
  ASSERT_FALSE(labels.empty());
  EXPECT_GE(Ms(labels.back().at - started), 5 * 300);
  EXPECT_EQ(Query("select * from newdata").rows.size(), 6u);
}

TEST_F(AcquisitionTest, IntervalZeroWaitsTheBudgetFloor) {
  link_.fast_receive = false;
  NewBench();
  sim::SimOptions options;
  options.modules = 1;
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  ASSERT_TRUE(RunCycles(5, 0, milliseconds(60000)));
  // Each measurement exchange lasts the 100 ms floor (never a negative budget read as weeks,
  // which would never end, nor none at all, which would never take a reading).
  const std::vector<CycleLabel> labels = CycleLabels(view_->Changes());
  ExpectCyclesInOrder(labels, 5);
  ExpectLabelsAtLeastApart(labels, 100);
  EXPECT_EQ(Query("select * from newdata").rows.size(), 5u);
}

TEST_F(AcquisitionTest, StopDoesNotWaitOutALongMeasurementExchange) {
  link_.fast_receive = false;
  NewBench();
  sim::SimOptions options;
  options.modules = 1;
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  // One minute: the measurement exchange would last 59.9 s.
  Start(60000);
  ASSERT_TRUE(WaitUntil([&] { return sim->MeasurementReplies() >= 1; }, milliseconds(10000)));
  std::this_thread::sleep_for(milliseconds(200));
  state().RequestStop();
  ASSERT_TRUE(Ended(milliseconds(10000)));  // far sooner than the exchange's 59.9 s
  ExpectEndedCleanly();
  // The reply had come in full before the stop: the cycle is kept, and nothing failed.
  EXPECT_EQ(Query("select * from newdata").rows.size(), 1u);
  EXPECT_EQ(CountLog("except", "通讯失败"), 0);
  EXPECT_TRUE(LogLines("except").empty());
}

class TooManyModulesTest : public AcquisitionTest, public ::testing::WithParamInterface<int> {};

TEST_P(TooManyModulesTest, AreTakenAsEightAndLoggedOnce) {
  const int reported = GetParam();
  sim::SimOptions options;
  options.modules = 8;
  options.reported_modules = reported;
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  // 64 channels never form a complete reply: each cycle waits its whole 900 ms, which leaves the
  // reply time to come on a loaded machine (a lost exchange would connect, and log, again).
  ASSERT_TRUE(RunCycles(2, 1000));

  const std::string line = "模块数超出范围:" + std::to_string(reported) + ",按8处理";
  EXPECT_EQ(CountLog("except", line), 1);
  EXPECT_EQ(state().config.module_count.load(), 8);
  EXPECT_EQ(Value(Query("select * from config"), 0, "modecnt"), "8");
  EXPECT_EQ(view_->Of<ShowWay>().at(0).channels, 64);
  // Nothing past the 64 channels of the grids.
  for (const ChannelHeadings& h : view_->Of<ChannelHeadings>()) EXPECT_EQ(h.channels, 64);
  for (const CycleResult& cycle : view_->Of<CycleResult>()) {
    ASSERT_FALSE(cycle.readings.empty());
    EXPECT_LT(cycle.readings.back().channel, 64);
  }
  EXPECT_EQ(view_->data_table.Cell(65, 0), "CH64");
  EXPECT_FALSE(view_->data_table.Cell(65, 2).empty());
  EXPECT_FALSE(view_->value_map.Cell(7, 15).empty());
  const DbRows rows = Query("select * from newdata order by ID");
  ASSERT_EQ(rows.rows.size(), 2u);
  EXPECT_TRUE(Value(rows, 1, "val64").has_value());
  ExpectEndedCleanly();
}

INSTANTIATE_TEST_SUITE_P(Reported, TooManyModulesTest, ::testing::Values(9, 255));

TEST_F(AcquisitionTest, ChannelsMissingFromAShortReplyAreFailedNotZero) {
  sim::SimOptions options;
  options.modules = 2;
  options.short_channels = 10;
  options.value_fn = [](int channel, int) { return 30.0 + channel; };
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  ASSERT_TRUE(RunCycles(2, 1000));

  const DataTable& table = view_->data_table;
  for (int row = 1; row <= 2; ++row) {
    for (int c = 0; c < 16; ++c) {
      EXPECT_EQ(table.Cell(c + 2, row).empty(), c >= 10) << row << " CH" << c + 1;
    }
  }
  EXPECT_EQ(table.Cell(11, 2), "39.0");
  EXPECT_EQ(view_->channel_list.Cell(1, 20), "39.00,39.00,39.00");
  EXPECT_EQ(view_->channel_list.Cell(1, 21), "");
  EXPECT_EQ(view_->value_map.Cell(2, 3), "");  // channel 11

  const DbRows rows = Query("select * from newdata order by ID");
  ASSERT_EQ(rows.rows.size(), 2u);
  for (size_t r = 0; r < 2; ++r) {
    EXPECT_EQ(Value(rows, r, "val10"), "39.0");
    for (int c = 11; c <= 16; ++c) {
      EXPECT_FALSE(Value(rows, r, "val" + std::to_string(c)).has_value()) << c;
    }
  }
  // Channel 11 finds only the checksum, channels 12-16 nothing; the last value text leads.
  const std::vector<std::string> lines = LogLines("except_2");
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_TRUE(IsTextOf(lines[0], "39.0 : xxxx")) << lines[0];
  for (int i = 1; i < 6; ++i) EXPECT_EQ(lines[i], "39.0 : ");
}

TEST_F(AcquisitionTest, AFailedStatementEndsTheTest) {
  sim::SimOptions options;
  options.modules = 1;
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  Start(1000);
  ASSERT_TRUE(CyclesDone(3));
  ASSERT_TRUE(ExecSql(db(), "drop table newdata"));
  ASSERT_TRUE(Ended());  // without a stop request
  EXPECT_FALSE(state().stop_requested.load());
  bool insert_logged = false;
  for (const std::string& line : LogLines("Except")) {
    insert_logged |= line.rfind(" insert into newdata(val1,", 0) == 0;
  }
  EXPECT_TRUE(insert_logged);
  // The stop button stays enabled; pressing it then only sets the flag.
  EXPECT_FALSE(view_->Of<StopEnabled>().empty());
  ExpectEndedCleanly();
}

TEST_F(AcquisitionTest, AFailedConfigurationUpdateEndsTheConnectPhase) {
  ASSERT_TRUE(ExecSql(db(), "drop table config"));
  state().config.module_count = 0;  // differs from the instrument's 1: the update runs, and fails
  sim::SimOptions options;
  options.modules = 1;
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  Start(1000);
  ASSERT_TRUE(Ended());
  EXPECT_EQ(state().config.module_count.load(), 0);  // the cache follows the table only on success
  EXPECT_FALSE(LogLines("Except").empty());
  EXPECT_TRUE(view_->Of<StopEnabled>().empty());
  EXPECT_TRUE(view_->Of<ShowWay>().empty());
  ExpectEndedCleanly();
}

}  // namespace
}  // namespace tcs
