// The instrument goes away during a test (the simulator hangs up): the loss is told at once in a
// box the test does not wait for, the status and the value map say that the readings are old,
// the lines "仪器连接中断" and "仪器已恢复" are kept with the test, and the first reading after
// the gap is marked; the data table, the detail export and the archived test hold one row per
// reading and no empty row.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "archive/archive_rows.h"
#include "archive/archive_start.h"
#include "archive/archive_tests.h"
#include "channels/channel_store.h"
#include "grids/data_table_rows.h"
#include "support/status_recorder.h"
#include "reports/detail_export.h"
#include "tests/core/acquisition_fixture.h"

namespace tcs {
namespace {

using std::chrono::milliseconds;

// The clock moves one second at each batch of changes the window is given, so that the times
// of the rows, the loss and the return tell their order whatever the machine's speed.
std::atomic<int> g_clock_step{0};

LocalTime SteppedClock() {
  LocalTime t = kPinned;
  const int step = g_clock_step.load();
  t.minute = step / 60;
  t.second = step % 60;
  return t;
}

// The recorder, with the stepping clock; it stops the test when told to at the first loss.
class OutageView : public RecorderView {
 public:
  using RecorderView::RecorderView;
  void Apply(const std::vector<ViewEvent>& events) override {
    RecorderView::Apply(events);
    ++g_clock_step;
    for (const ViewEvent& e : events) {
      if (stop_at_loss && std::holds_alternative<Notice>(e)) State().RequestStop();
    }
  }
  bool stop_at_loss = false;
};

class AcquisitionOutageTest : public AcquisitionFixture {
 protected:
  void SetUp() override {
    AcquisitionFixture::SetUp();
    g_clock_step = 0;
    SetBenchClock(SteppedClock);
    owner_.reset();
    auto view = std::make_unique<OutageView>(state());
    outage_view_ = view.get();
    view_ = std::move(view);
    owner_ = std::make_unique<AcquisitionOwner>(view_.get(), *bench_, [] {});
  }

  std::vector<AlarmEvent> Lines() const { return view_->AlarmLines(); }

  // The rows of a detail export of `grid` (the file's lines, split at the commas).
  std::vector<std::vector<std::string>> Exported(GridRows& grid) const {
    StatusRecorder status;
    const ExportResult result = ExportTestDetail(dir_, clock_, grid, status);
    EXPECT_EQ(result.end, ExportResult::kDone) << result.error;
    std::ifstream in(result.file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    if (all.rfind("\xEF\xBB\xBF", 0) == 0) all.erase(0, 3);
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      rows.emplace_back();
      std::istringstream fields(line);
      for (std::string field; std::getline(fields, field, ',');) rows.back().push_back(field);
    }
    return rows;
  }

  // Every row after the headings has its cycle number, its time and the readings of the test's
  // eight channels.
  static void ExpectReadingRows(const std::vector<std::vector<std::string>>& rows,
                                size_t readings) {
    ASSERT_EQ(rows.size(), readings + 1);
    for (size_t r = 1; r < rows.size(); ++r) {
      ASSERT_GE(rows[r].size(), 10u) << "row " << r;
      EXPECT_EQ(rows[r][0], std::to_string(r));
      EXPECT_EQ(rows[r][1].size(), 19u) << rows[r][1];
      for (size_t c = 2; c < 10; ++c) EXPECT_FALSE(rows[r][c].empty()) << r << "," << c;
    }
  }

  static sim::SimOptions Options(const std::string& link, int return_after_s) {
    sim::SimOptions options;
    options.modules = 1;
    options.value_fn = [](int channel, int k) { return 20.0 + channel + k; };
    options.hangup_after = 3;
    options.return_after_s = return_after_s;
    options.link_path = link;
    return options;
  }

  OutageView* outage_view_ = nullptr;
};

TEST_F(AcquisitionOutageTest, ALossAndReturnAreToldKeptWithTheTestAndLeaveNoEmptyRow) {
  const auto sim = Instrument(Options(dir_ + "instrument", 1));
  ASSERT_TRUE(sim);
  ASSERT_TRUE(RunCycles(6, 1000, milliseconds(60000)));
  ASSERT_EQ(state().cycle.load(), 7);

  // Lost, back; on a loaded machine a missed answer may add a pair, never a line alone.
  const std::vector<AlarmEvent> lines = Lines();
  ASSERT_GE(lines.size(), 2u);
  ASSERT_EQ(lines.size() % 2, 0u);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].kind, i % 2 == 0 ? AlarmEvent::kInstrumentLost : AlarmEvent::kInstrumentBack);
    EXPECT_EQ(lines[i].channel, 0);
    if (i > 0) {
      EXPECT_LT(lines[i - 1].time, lines[i].time) << i;
    }
  }

  // In the order the window was told: each loss after the row before it, with a box (never a
  // box the thread waits for), the status line, and the value map marked with the time of the
  // last readings; each return with the first row after the gap, marked with both times.
  const std::vector<Recorded> changes = view_->Changes();
  std::string last_row_time;
  std::string lost_at;
  size_t losses = 0, returns = 0;
  bool lost = false;
  for (size_t i = 0; i < changes.size(); ++i) {
    const Recorded& r = changes[i];
    if (const Message* box = r.As<Message>()) ADD_FAILURE() << box->text;
    if (const InstrumentLost* loss = r.As<InstrumentLost>()) {
      ASSERT_FALSE(lost);
      lost = true;
      // The value map's readings are those of that row.
      EXPECT_EQ(loss->last_read_at, last_row_time);
      lost_at = lines.at(2 * losses).time;
      EXPECT_LT(last_row_time, lost_at);
      ++losses;
    }
    if (const Notice* notice = r.As<Notice>()) {
      EXPECT_TRUE(lost) << notice->text;
      EXPECT_TRUE(notice->instrument);
      EXPECT_NE(notice->text.find("仪器连接中断：" + lost_at), std::string::npos) << notice->text;
      EXPECT_NE(notice->text.find(last_row_time.substr(11)), std::string::npos) << notice->text;
    }
    const StatusText* label = r.As<StatusText>();
    if (label != nullptr && lost && label->text.rfind("仪器连接中断", 0) == 0) {
      EXPECT_NE(label->text.find(lost_at.substr(11)), std::string::npos) << label->text;
    }
    const CycleResult* cycle = r.As<CycleResult>();
    if (cycle == nullptr) continue;
    last_row_time = cycle->time;
    EXPECT_EQ(cycle->back, lost);
    if (cycle->back) {
      // The first row after the gap, marked with both times.
      const int row = cycle->cycle;
      EXPECT_EQ(view_->data_table.Cell(0, row), std::to_string(row));
      const std::string back_at = view_->data_table.Cell(1, row);
      EXPECT_EQ(back_at, cycle->time);
      EXPECT_EQ(lines.at(2 * returns + 1).time, back_at);
      EXPECT_NE(cycle->gap.find(lost_at), std::string::npos) << cycle->gap;
      EXPECT_NE(cycle->gap.find(back_at), std::string::npos) << cycle->gap;
      EXPECT_EQ(view_->data_table.GapBefore(row), cycle->gap);
      ++returns;
      lost = false;
    }
  }
  EXPECT_EQ(losses, lines.size() / 2);
  EXPECT_EQ(returns, losses);
  EXPECT_EQ(view_->Notices().size(), losses);
  EXPECT_FALSE(view_->value_map.Stale());
  EXPECT_GE(CountLog("except", "仪器连接中断"), 1);

  // One row per reading: the table, its export, newdata.
  const DataTable& table = view_->data_table;
  EXPECT_EQ(table.RowCount(), 7);
  DataTableRows live(table);
  ExpectReadingRows(Exported(live), 6);
  EXPECT_EQ(Query("select * from newdata").rows.size(), 6u);

  // The lines are stored with the test, and kept with it in the archive when the next test
  // starts; its data table and detail export have the same rows.
  std::vector<AlarmEvent> stored;
  std::string error;
  ASSERT_TRUE(LoadAlarmEvents(db(), 0, &stored, &error)) << error;
  EXPECT_EQ(stored, lines);
  const TestStartResult next =
      StartNewTest(bench_->Archive(), db(), TestStart{"2024-05-01 11:00:00", 1, 1, {}, "", ""});
  ASSERT_TRUE(next.started) << next.message;
  ASSERT_GT(next.archived_id, 0);
  EXPECT_EQ(next.archived_rows, 6);
  std::vector<AlarmEvent> kept;
  ASSERT_TRUE(LoadAlarmEvents(db(), next.archived_id, &kept, &error)) << error;
  EXPECT_EQ(kept, lines);
  ArchivedTest archived;
  ASSERT_TRUE(ReadTest(bench_->Archive(), db(), next.archived_id, &archived, &error)) << error;
  TestGridRows grid(db(), archived);
  EXPECT_EQ(grid.RowCount(), 7);
  ExpectReadingRows(Exported(grid), 6);
  EXPECT_EQ(grid.Error(), "");
}

// The line gone for good: the test is stopped while the instrument is away. The loss is kept
// without a return, the value map still holds the last readings as such, and the table and the
// export hold the three readings only.
TEST_F(AcquisitionOutageTest, ALossThatLastsUntilTheStopIsKeptAlone) {
  const auto sim = Instrument(Options(dir_ + "instrument", -1));
  ASSERT_TRUE(sim);
  outage_view_->stop_at_loss = true;
  Start(1000);
  ASSERT_TRUE(Ended(milliseconds(60000)));

  const std::vector<AlarmEvent> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].kind, AlarmEvent::kInstrumentLost);
  std::vector<AlarmEvent> stored;
  std::string error;
  ASSERT_TRUE(LoadAlarmEvents(db(), 0, &stored, &error)) << error;
  EXPECT_EQ(stored, lines);
  for (const CycleResult& cycle : view_->Of<CycleResult>()) EXPECT_FALSE(cycle.back);
  EXPECT_EQ(view_->Of<InstrumentLost>().size(), 1u);
  const DataTable& table = view_->data_table;
  const int rows = table.RowCount() - 1;
  ASSERT_GE(rows, 1);  // three, unless a loaded machine lost an answer before the hang-up
  ASSERT_LE(rows, 3);
  EXPECT_TRUE(view_->value_map.Stale());
  EXPECT_EQ(view_->value_map.StaleSince(), table.Cell(1, rows));
  DataTableRows live(table);
  ExpectReadingRows(Exported(live), static_cast<size_t>(rows));
  EXPECT_EQ(Query("select * from newdata").rows.size(), static_cast<size_t>(rows));
  ExpectEndedCleanly();
}

// Replies that carry no reading at all (the checksum right): no row is taken for them, as for no
// reply; the instrument is told lost, and the test goes on trying.
TEST_F(AcquisitionOutageTest, RepliesWithoutAnyReadingTakeNoRow) {
  sim::SimOptions options;
  options.modules = 1;
  options.short_channels = 0;
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  outage_view_->stop_at_loss = true;
  Start(1000);
  ASSERT_TRUE(Ended(milliseconds(60000)));

  EXPECT_EQ(state().cycle.load(), 1);
  EXPECT_EQ(view_->data_table.RowCount(), 1);
  EXPECT_TRUE(view_->Of<CycleResult>().empty());
  EXPECT_EQ(Query("select * from newdata").rows.size(), 0u);
  const std::vector<AlarmEvent> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].kind, AlarmEvent::kInstrumentLost);
  const std::vector<InstrumentLost> states = view_->Of<InstrumentLost>();
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].last_read_at, "");  // no reading was ever shown
  EXPECT_GE(CountLog("except", "测量回复中没有读数"), 1);
  ExpectEndedCleanly();
}

}  // namespace
}  // namespace tcs
