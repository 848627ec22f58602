// The acquisition under a channel table: alarm lines when a reading crosses a limit and when it
// comes back, red cells, the status bar's count, the lines stored with the test, a table edited
// while the test runs, and the heat-run texts of the channel list.
#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "archive/archive_channels.h"
#include "archive/archive_start.h"
#include "archive/archive_tests.h"
#include "channels/channel_figures.h"
#include "channels/channel_store.h"
#include "tests/core/acquisition_fixture.h"

namespace tcs {
namespace {

// The recorder with a channel table published as the window does.
class ChannelRecorderView : public RecorderView {
 public:
  using RecorderView::RecorderView;
  const ChannelConfigBox* ChannelConfig() const override { return &box; }
  // The user edits the table once the rows of this cycle are shown: on the acquisition's
  // thread, so that the next cycle is the first under it.
  // sql_before runs first (on the folder's connection), so that the table's keeping can be made
  // to fail from then on.
  void PublishAfterCycle(int cycle, const ChannelTable& table, const std::string& sql_before = "") {
    publish_after_ = cycle;
    edited_ = table;
    sql_before_ = sql_before;
  }
  void Apply(const std::vector<ViewEvent>& events) override {
    RecorderView::Apply(events);
    for (const ViewEvent& e : events) {
      const CycleResult* cycle = std::get_if<CycleResult>(&e);
      if (cycle != nullptr && cycle->taken && cycle->cycle == publish_after_) {
        if (!sql_before_.empty()) {
          EXPECT_TRUE(ExecSql(*db, sql_before_));
        }
        box.Publish(edited_, HeatRunSettings{});
      }
    }
  }
  ChannelConfigBox box;
  Database* db = nullptr;  // where sql_before runs

 private:
  int publish_after_ = -1;
  ChannelTable edited_;
  std::string sql_before_;
};

class AcquisitionChannelsTest : public AcquisitionFixture {
 protected:
  void SetUp() override {
    AcquisitionFixture::SetUp();
    NewChannelView();
  }
  // A fresh view and owner: a test each (the previous thread must have ended).
  void NewChannelView() {
    owner_.reset();
    auto view = std::make_unique<ChannelRecorderView>(state());
    channel_view_ = view.get();
    view->db = &db();
    view_ = std::move(view);
    owner_ = std::make_unique<AcquisitionOwner>(view_.get(), *bench_, [] {});
  }
  std::vector<AlarmEvent> Lines() const { return view_->AlarmLines(); }
  // The status bar's alarm count as it changed.
  std::vector<std::string> AlarmCounts() const {
    std::vector<std::string> out;
    for (const CycleResult& c : view_->Of<CycleResult>()) {
      if (c.alarm_count) out.push_back(*c.alarm_count);
    }
    return out;
  }
  ChannelRecorderView* channel_view_ = nullptr;
};

ArchivedTest TestRow(long long id, bool latest) {
  ArchivedTest test;
  test.id = id;
  test.latest = latest;
  return test;
}

ChannelTable Limits() {
  ChannelTable table;
  table.MutableRow(1).name = "轴承";
  table.MutableRow(1).high = 30;
  table.MutableRow(2).low = 10;
  return table;
}

TEST_F(AcquisitionChannelsTest, CrossingAndReturnAddOneLineEachMarkCellsAndAreStored) {
  channel_view_->box.Publish(Limits(), HeatRunSettings{});
  sim::SimOptions options;
  options.modules = 1;
  // CH1: 25, 31, 32, 30 (equal to the limit is no alarm); CH2 always 20.
  options.value_fn = [](int channel, int k) {
    static const double kCh1[] = {25, 31, 32, 30};
    return channel == 0 ? kCh1[std::min(k, 3)] : 20.0;
  };
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  ASSERT_TRUE(RunCycles(4, 1000));

  const std::vector<AlarmEvent> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].channel, 1);
  EXPECT_EQ(lines[0].name, "轴承");
  EXPECT_EQ(lines[0].kind, AlarmEvent::kAboveHigh);
  EXPECT_DOUBLE_EQ(lines[0].value, 31);
  EXPECT_DOUBLE_EQ(lines[0].limit, 30);
  EXPECT_EQ(lines[1].kind, AlarmEvent::kRecovered);
  EXPECT_DOUBLE_EQ(lines[1].value, 30);

  // The data table's cells of cycles 2 and 3 only; the value map's cell on, then off.
  const DataTable& table = view_->data_table;
  for (int row = 1; row <= 4; ++row) {
    for (int column = 2; column < DataTable::kColumns; ++column) {
      EXPECT_EQ(table.Alarm(column, row), column == 2 && (row == 2 || row == 3)) << row;
    }
  }
  std::vector<std::pair<int, bool>> map_alarms;
  for (const CycleResult& c : view_->Of<CycleResult>()) {
    map_alarms.insert(map_alarms.end(), c.alarm_marks.begin(), c.alarm_marks.end());
  }
  EXPECT_EQ(map_alarms, (std::vector<std::pair<int, bool>>{{0, true}, {0, false}}));
  EXPECT_FALSE(view_->value_map.Alarm(0, 1));
  EXPECT_EQ(AlarmCounts(), (std::vector<std::string>{"报警 1", ""}));
  EXPECT_EQ(view_->Beeps(), 0);  // the beep is off by default

  std::vector<AlarmEvent> stored;
  std::string error;
  ASSERT_TRUE(LoadAlarmEvents(db(), 0, &stored, &error)) << error;
  EXPECT_EQ(stored, lines);
}

// Alarm lines or an edited table the database refuses: the test goes on with every reading
// stored, the lines stay on the page, and the user is told once in a box the test does not wait
// for.
TEST_F(AcquisitionChannelsTest, WhatCannotBeKeptWithTheTestIsToldOnceAndTheTestGoesOn) {
  ASSERT_TRUE(ExecSql(db(), "CREATE TRIGGER refuse_alarms BEFORE INSERT ON alarm_event BEGIN "
                      "SELECT RAISE(ABORT, 'disk full'); END"));
  ChannelTable edited = Limits();
  edited.MutableRow(1).name = "绕组";
  channel_view_->box.Publish(Limits(), HeatRunSettings{});
  channel_view_->PublishAfterCycle(
      3, edited,
      "CREATE TRIGGER refuse_tables BEFORE INSERT ON archived_channel BEGIN "
      "SELECT RAISE(ABORT, 'disk full'); END");
  sim::SimOptions options;
  options.modules = 1;
  // CH1 enters and leaves the alarm twice: four lines, none stored.
  options.value_fn = [](int channel, int k) {
    static const double kCh1[] = {25, 31, 25, 31, 25, 25};
    return channel == 0 ? kCh1[std::min(k, 5)] : 20.0;
  };
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  ASSERT_TRUE(RunCycles(6, 1000));

  EXPECT_EQ(Lines().size(), 4u);
  EXPECT_TRUE(view_->Messages().empty());  // nothing the test waited for
  const std::vector<std::string> notices = view_->Notices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].rfind("报警记录未能写入数据库，测试继续。", 0), 0u) << notices[0];
  EXPECT_NE(notices[0].find("disk full"), std::string::npos);
  EXPECT_EQ(notices[1].rfind("修改后的通道设置未能随测试保存", 0), 0u) << notices[1];
  ResultSet rs;
  ASSERT_TRUE(OpenQuery(db(), "SELECT COUNT(*) AS n FROM newdata", rs));
  EXPECT_EQ(rs.AsInt("n"), 6);
  // The table of the test's start stays with it.
  ChannelTable kept;
  std::string error;
  ASSERT_TRUE(
      LoadTestChannels(bench_->Archive(), db(), TestRow(0, true), ChannelTable(), &kept, &error))
      << error;
  EXPECT_TRUE(kept == Limits());
}

TEST_F(AcquisitionChannelsTest, MissingReadingsRaiseNoAlarmAndBeepFollowsTheSetting) {
  ChannelTable table;
  for (int c = 1; c <= 16; ++c) table.MutableRow(c).low = 50;  // every reading is below
  HeatRunSettings settings;
  settings.beep = true;
  channel_view_->box.Publish(table, settings);
  sim::SimOptions options;
  options.modules = 2;
  options.short_channels = 10;  // channels 11..16 never come
  options.value_fn = [](int channel, int) { return 30.0 + channel; };
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  ASSERT_TRUE(RunCycles(2, 1000));

  const std::vector<AlarmEvent> lines = Lines();
  ASSERT_EQ(lines.size(), 10u);
  for (const AlarmEvent& e : lines) {
    EXPECT_LE(e.channel, 10);
    EXPECT_EQ(e.kind, AlarmEvent::kBelowLow);
  }
  EXPECT_EQ(AlarmCounts(), (std::vector<std::string>{"报警 10"}));
  EXPECT_EQ(view_->Beeps(), 1);  // once, when they entered
}

TEST_F(AcquisitionChannelsTest, ATablePublishedDuringTheTestTakesEffectAtTheNextCycle) {
  sim::SimOptions options;
  options.modules = 1;
  options.value_fn = [](int channel, int) { return channel == 0 ? 40.0 : 20.0; };
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  view_->StopAfterCycle(6);
  Start(1000);
  ASSERT_TRUE(CyclesDone(2));
  EXPECT_TRUE(Lines().empty());  // no limits yet
  channel_view_->box.Publish(Limits(), HeatRunSettings{});
  ASSERT_TRUE(Ended());

  const std::vector<AlarmEvent> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].channel, 1);
  EXPECT_EQ(lines[0].kind, AlarmEvent::kAboveHigh);
}

TEST_F(AcquisitionChannelsTest, TheChannelListGetsRiseAndRateTexts) {
  ChannelTable table;
  for (int c : {6, 7, 8}) table.MutableRow(c).ambient = true;
  channel_view_->box.Publish(table, HeatRunSettings{});
  sim::SimOptions options;
  options.modules = 1;
  // The three ambient channels read 19, 20 and 24: the ambient is 21.
  options.value_fn = [](int channel, int) {
    return channel == 5 ? 19.0 : channel == 6 ? 20.0 : channel == 7 ? 24.0 : 25.5;
  };
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  ASSERT_TRUE(RunCycles(2, 1000));

  const std::string ch1 = view_->channel_list.HeatText(ChannelList::ChannelRow(0));
  // The rise over the ambient channels' average with the readings' places; the pinned clock
  // gives no rate.
  EXPECT_EQ(ch1.substr(0, 4), "4.5,");
  for (int c : {5, 6, 7}) {  // the ambient channels themselves: no rise
    EXPECT_EQ(view_->channel_list.HeatText(ChannelList::ChannelRow(c)).substr(0, 4), "—,") << c;
  }
}

// The report's figures are those the channel list showed at the test's last cycle, for the
// current test and once it is archived. The clock moves 0.37 s a call, so that readings share
// seconds in the stored rows (and their milliseconds are lost there), as at a real bench where
// the stored times jitter around the second; the settings change during the test.
TEST_F(AcquisitionChannelsTest, TheReportPrintsTheFiguresTheChannelListShowedLast) {
  auto calls = std::make_shared<std::atomic<long long>>(0);
  SetBenchClock([calls] {
    const long long ms = 370 * (*calls)++;
    const long long s = 10 * 3600 + ms / 1000;
    return LocalTime{2024,
                     5,
                     1,
                     static_cast<int>(s / 3600),
                     static_cast<int>(s / 60 % 60),
                     static_cast<int>(s % 60),
                     static_cast<int>(ms % 1000)};
  });
  ChannelTable table;
  table.MutableRow(1).ambient = true;
  table.MutableRow(1).name = "环境";
  HeatRunSettings settings;
  settings.window_minutes = 1;
  settings.threshold_k_per_h = 1000;  // some channels become stable within the test
  channel_view_->box.Publish(table, settings);
  HeatRunSettings later = settings;
  later.threshold_k_per_h = 900;
  sim::SimOptions options;
  options.modules = 1;
  options.decimals_code = 1;  // two places
  // The ambient climbs slowly; CH2 climbs faster with some noise; CH3 falls; CH4 holds; the
  // others climb ever faster.
  options.value_fn = [](int channel, int k) {
    const double noise = ((k * 7) % 5 - 2) * 0.03;
    switch (channel) {
      case 0:
        return 20.0 + 0.01 * k;
      case 1:
        return 25.0 + 0.05 * k + noise;
      case 2:
        return 60.0 - 0.02 * k + noise;
      case 3:
        return 40.0 + noise;
      default:
        return 30.0 + 0.01 * k * k + noise;
    }
  };
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  view_->StopAfterCycle(400);
  Start(1000);
  ASSERT_TRUE(CyclesDone(100));
  channel_view_->box.Publish(table, later);
  ASSERT_TRUE(Ended(std::chrono::milliseconds(60000)));

  // The channel list's heat texts as they stood at the end.
  std::map<int, std::string> shown;
  for (int c = 0; c < 64; ++c) {
    const std::string& text = view_->channel_list.HeatText(ChannelList::ChannelRow(c));
    if (!text.empty()) shown[c + 1] = text;
  }
  ASSERT_EQ(shown.size(), 8u);
  bool some_rate = false, some_stable = false;
  for (const auto& [channel, text] : shown) {
    some_rate = some_rate || text.find(",—") == std::string::npos;
    some_stable = some_stable || text.find("稳定") != std::string::npos;
  }
  EXPECT_TRUE(some_rate);
  EXPECT_TRUE(some_stable);
  EXPECT_EQ(shown[1].substr(0, 4), "—,");  // the ambient channel has no rise

  // The sheet's rise, rate and stable mark per channel, in the channel list's form.
  const auto sheet_texts = [&](const ArchivedTest& test, bool* recomputed) {
    std::vector<std::vector<std::string>> rows;
    std::string error;
    EXPECT_TRUE(ChannelSheetRows(bench_->Archive(), db(), test, table, HeatRunSettings{}, &rows,
                                 &error, recomputed))
        << error;
    std::map<int, std::string> texts;
    for (const std::vector<std::string>& row : rows) {
      const int channel = std::stoi(row[0].substr(2));
      texts[channel] = row[2] + "," + row[6] + (row[7].empty() ? "" : " 稳定");
    }
    return texts;
  };
  ArchivedTest current = TestRow(0, true);
  current.decimals = 2;
  bool recomputed = true;
  EXPECT_EQ(sheet_texts(current, &recomputed), shown);
  EXPECT_FALSE(recomputed);

  // The stored rows alone give other figures: working them out again is not the same
  // computation (the times to the second, the settings of the report, not of each cycle).
  ASSERT_TRUE(ExecSql(db(), "UPDATE archived_heat SET time = 'before'"));
  EXPECT_NE(sheet_texts(current, &recomputed), shown);
  EXPECT_TRUE(recomputed);
  ASSERT_TRUE(
      ExecSql(db(), "UPDATE archived_heat SET time = (SELECT dtime2 FROM newdata ORDER BY ID "
              "DESC LIMIT 1)"));

  // Archived by the next test's start: the same figures.
  const TestStartResult next =
      StartNewTest(bench_->Archive(), db(), TestStart{"2024-05-01 11:00:00", 1, 2, {}, "", ""});
  ASSERT_TRUE(next.started) << next.message;
  ArchivedTest archived;
  std::string error;
  ASSERT_TRUE(ReadTest(bench_->Archive(), db(), next.archived_id, &archived, &error)) << error;
  EXPECT_EQ(sheet_texts(archived, &recomputed), shown);
  EXPECT_FALSE(recomputed);
}

// Figures the database refuses: said once in a box the test does not wait for, every reading
// stored, and the report's sheet works them out again and says so.
TEST_F(AcquisitionChannelsTest, FiguresThatCannotBeKeptAreToldOnceAndTheReportSaysSo) {
  ASSERT_TRUE(
      ExecSql(db(), "CREATE TRIGGER refuse_figures BEFORE INSERT ON archived_heat BEGIN "
              "SELECT RAISE(ABORT, 'disk full'); END"));
  channel_view_->box.Publish(ChannelTable(), HeatRunSettings{});
  sim::SimOptions options;
  options.modules = 1;
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  ASSERT_TRUE(RunCycles(4, 1000));

  EXPECT_TRUE(view_->Messages().empty());
  const std::vector<std::string> notices = view_->Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].rfind("温升、速率和稳定时间未能随测试保存", 0), 0u) << notices[0];
  EXPECT_NE(notices[0].find("disk full"), std::string::npos);
  ResultSet rs;
  ASSERT_TRUE(OpenQuery(db(), "SELECT COUNT(*) AS n FROM newdata", rs));
  EXPECT_EQ(rs.AsInt("n"), 4);
  std::vector<std::vector<std::string>> rows;
  std::string error;
  bool recomputed = false;
  ASSERT_TRUE(ChannelSheetRows(bench_->Archive(), db(), TestRow(0, true), ChannelTable(),
                               HeatRunSettings{}, &rows, &error, &recomputed))
      << error;
  EXPECT_EQ(rows.size(), 8u);
  EXPECT_TRUE(recomputed);
}

TEST_F(AcquisitionChannelsTest, StartingTheNextTestKeepsTheLinesWithTheArchivedOne) {
  channel_view_->box.Publish(Limits(), HeatRunSettings{});
  std::string error;
  ASSERT_TRUE(SaveChannelTable(db(), Limits(), &error)) << error;
  sim::SimOptions options;
  options.modules = 1;
  options.value_fn = [](int channel, int) { return channel == 0 ? 40.0 : 20.0; };
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  ASSERT_TRUE(RunCycles(1, 1000));
  ASSERT_EQ(Lines().size(), 1u);

  const TestStartResult next =
      StartNewTest(bench_->Archive(), db(), TestStart{"2024-05-01 11:00:00", 1, 1, {}, "", ""});
  ASSERT_TRUE(next.started) << next.message;
  ASSERT_GT(next.archived_id, 0);
  std::vector<AlarmEvent> current, kept;
  ASSERT_TRUE(LoadAlarmEvents(db(), 0, &current, &error)) << error;
  ASSERT_TRUE(LoadAlarmEvents(db(), next.archived_id, &kept, &error)) << error;
  EXPECT_TRUE(current.empty());
  EXPECT_EQ(kept, Lines());
  const DbRows names =
      Query("select name from archived_channel where test_id = " +
            std::to_string(next.archived_id) + " and channel = 1");
  ASSERT_EQ(names.rows.size(), 1u);
  EXPECT_EQ(names.rows[0][0].value_or(""), "轴承");
}

// The table a test ran with stays with it: an edit during the test from the cycle it takes effect,
// none made after the test ended (before the next one starts).
TEST_F(AcquisitionChannelsTest, EachTestKeepsTheTableItRanWith) {
  ChannelTable at_start = Limits();
  std::string error;
  ASSERT_TRUE(SaveChannelTable(db(), at_start, &error)) << error;
  channel_view_->box.Publish(at_start, HeatRunSettings{});
  sim::SimOptions options;
  options.modules = 1;
  options.value_fn = [](int channel, int) { return 20.0 + channel; };
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  // A test that ends before an edit keeps the table it started with, whatever is stored.
  ASSERT_TRUE(RunCycles(2, 1000));
  ChannelTable table;
  ASSERT_TRUE(
      LoadTestChannels(bench_->Archive(), db(), TestRow(0, true), ChannelTable(), &table, &error))
      << error;
  EXPECT_TRUE(table == at_start);

  ChannelTable during = at_start;
  during.MutableRow(1).name = "绕组";
  during.MutableRow(2).shown = false;
  during.MutableRow(4).name = "U' or '1'='1 \"端\"";  // kept as typed, quotes and all
  NewChannelView();
  channel_view_->box.Publish(at_start, HeatRunSettings{});
  channel_view_->PublishAfterCycle(2, during);
  ASSERT_TRUE(RunCycles(4, 1000));
  ASSERT_TRUE(
      LoadTestChannels(bench_->Archive(), db(), TestRow(0, true), ChannelTable(), &table, &error))
      << error;
  EXPECT_TRUE(table == during);

  // Edited after the test ended; the next test starts with that table.
  ChannelTable after;
  after.MutableRow(1).name = "改后";
  after.MutableRow(3).ambient = true;
  ASSERT_TRUE(SaveChannelTable(db(), after, &error)) << error;
  TestStart start{"2024-05-01 11:00:00", 1, 1, {}, "", ""};
  start.channels = after;
  const TestStartResult next = StartNewTest(bench_->Archive(), db(), start);
  ASSERT_TRUE(next.started) << next.message;
  ASSERT_GT(next.archived_id, 0);
  bool found = false;
  ASSERT_TRUE(
      LoadArchivedChannels(bench_->Archive(), db(), next.archived_id, &table, &found, &error))
      << error;
  EXPECT_TRUE(found);
  EXPECT_TRUE(table == during);
  ASSERT_TRUE(LoadArchivedChannels(bench_->Archive(), db(), next.test_id, &table, &found, &error))
      << error;
  EXPECT_TRUE(table == after);
}

// A latest test started by an older program has no table kept: it runs with the stored one, which
// goes with it when it is archived.
TEST_F(AcquisitionChannelsTest, ALatestTestKeptWithoutATableTakesTheStoredOne) {
  std::string error;
  ASSERT_TRUE(SaveChannelTable(db(), Limits(), &error)) << error;
  const TestStartResult first =
      StartNewTest(bench_->Archive(), db(), TestStart{"2024-05-01 10:00:00", 1, 1, {}, "", ""});
  ASSERT_TRUE(first.started) << first.message;
  ChannelTable table;
  bool found = false;
  ASSERT_TRUE(LoadArchivedChannels(bench_->Archive(), db(), first.test_id, &table, &found, &error))
      << error;
  EXPECT_TRUE(table == Limits());  // without a table handed in: the stored one
  ASSERT_TRUE(ExecSql(db(), "delete from archived_channel"));
  ASSERT_TRUE(ExecSql(db(), "insert into newdata(dtime2, val1) values ('2024-05-01 10:00:01', 20)"));

  ChannelTable current;
  current.MutableRow(5).name = "现在";
  const ArchivedTest latest = TestRow(first.test_id, true);
  ASSERT_TRUE(LoadTestChannels(bench_->Archive(), db(), latest, current, &table, &error)) << error;
  EXPECT_TRUE(table == current);
  const ArchivedTest older = TestRow(first.test_id, false);
  ASSERT_TRUE(LoadTestChannels(bench_->Archive(), db(), older, current, &table, &error)) << error;
  EXPECT_TRUE(table == ChannelTable());  // kept before channels had names: unnamed

  const TestStartResult next =
      StartNewTest(bench_->Archive(), db(), TestStart{"2024-05-01 11:00:00", 1, 1, {}, "", ""});
  ASSERT_TRUE(next.started) << next.message;
  ASSERT_EQ(next.archived_id, first.test_id);
  ASSERT_TRUE(
      LoadArchivedChannels(bench_->Archive(), db(), next.archived_id, &table, &found, &error))
      << error;
  EXPECT_TRUE(found);
  EXPECT_TRUE(table == Limits());
}

}  // namespace
}  // namespace tcs
