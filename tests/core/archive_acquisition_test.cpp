// The acquisition against the simulated instrument keeps each test in the archive: the next
// start archives the previous test's rows with the identity and configuration its connect
// phase read, and the report fields the window kept when it connected and when it ended.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>

#include "archive/archive_schema.h"
#include "archive/archive_start.h"
#include "archive/archive_tests.h"
#include "grids/cycle_cells.h"
#include "acquisition/acquisition_owner.h"
#include "acquisition/bench.h"
#include "link/port_choice.h"
#include "link/serial_link.h"
#include "grids/report_content.h"
#include "sim/simulator.h"
#include "tests/core/store_fixture.h"

namespace tcs {
namespace {

using std::chrono::milliseconds;

// Keeps the channel list as the window does, and the report fields when told to; records the
// order of what it was told.
class FieldsView : public AcquisitionView {
 public:
  explicit FieldsView(AcquisitionState& state) : state_(state) {}
  void Apply(const std::vector<ViewEvent>& changes) override {
    std::lock_guard<std::mutex> lock(mutex);
    for (const ViewEvent& e : changes) {
      if (const auto* number = std::get_if<ProductNumber>(&e)) {
        ShowProductNumber(number->text, &list);
      }
      if (const auto* model = std::get_if<ProductModel>(&e)) ShowProductModel(model->text, &list);
      if (const auto* fields = std::get_if<ReportFieldsKept>(&e)) {
        list.SetCell(1, 0, "R-" + std::to_string(++kept));  // what the user typed by then
        std::string error;
        EXPECT_TRUE(KeepLatestReportFields(*archive, *db, ReportFieldsFrom(list),
                                           fields->test_ended, &error, Clock()))
            << error;
        events.push_back(fields->test_ended ? "end" : "start");
      }
      if (const auto* cycle = std::get_if<CycleResult>(&e)) {
        ShowCycle(*cycle, {&list, &table, &map});
        if (cycle->taken) events.push_back("row");
        if (cycle->taken && cycle->cycle == stop_after) state_.RequestStop();
      }
      if (const auto* box = std::get_if<Message>(&e)) events.push_back("box:" + box->text);
    }
  }
  Database* db = nullptr;
  const ArchiveState* archive = nullptr;
  std::mutex mutex;
  ChannelList list;
  DataTable table;
  ValueMap map;
  std::vector<std::string> events;
  int kept = 0;
  int stop_after = 2;

 private:
  AcquisitionState& state_;
};

bool WaitUntil(const std::function<bool()>& done, milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

class ArchiveAcquisitionTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    LinkOptions link;
    link.fast_receive = true;
    bench_ = std::make_unique<Bench>(dir_, clock_, PortRoots(), link);
    CreateTables(db(), bench_->Archive());
    db().Connect();
    ASSERT_TRUE(state().config.Load(db()));
  }
  void TearDown() override {
    bench_.reset();
    StoreTest::TearDown();
  }

  // One test until the view stops it; false when it did not end in time.
  bool RunTest(FieldsView* view) {
    view->db = &bench_->Db();  // the window keeps the fields through the bench's database
    view->archive = &bench_->Archive();
    AcquisitionOwner owner(view, *bench_);
    state().stop_requested = false;
    TsmThread_gz* thread = owner.Create();
    if (thread == nullptr) return false;
    thread->IntervalMs = 1000;
    state().cycle = 1;
    owner.Resume();
    return WaitUntil([thread] { return thread->Ended(); }, milliseconds(60000));
  }
  AcquisitionState& state() { return bench_->Acquisition(); }
  std::unique_ptr<Bench> bench_;
};

TEST_F(ArchiveAcquisitionTest, TheNextStartKeepsThePreviousTestWithItsIdentity) {
  sim::SimOptions options;
  options.modules = 2;
  options.decimals_code = 1;
  options.sensor_types = {1, 2};
  options.product_number = "SN-42";
  options.model = "M-64";
  sim::Simulator sim(options);
  ASSERT_TRUE(sim.Start());
  bench_->Port().Set(sim.PtyPath());

  FieldsView first(state());
  ASSERT_TRUE(RunTest(&first));
  // Kept when it connected (before the first row) and when it ended.
  ASSERT_GE(first.events.size(), 4u);
  EXPECT_EQ(first.events.front(), "start");
  EXPECT_EQ(first.events.back(), "end");
  std::vector<ArchivedTest> tests;
  std::string error;
  ASSERT_TRUE(ListTests(bench_->Archive(), db(), &tests, &error)) << error;
  ASSERT_EQ(tests.size(), 1u);
  EXPECT_TRUE(tests[0].latest);
  EXPECT_EQ(tests[0].rows, 2);

  FieldsView second(state());
  second.stop_after = 1;
  ASSERT_TRUE(RunTest(&second));
  ASSERT_TRUE(ListTests(bench_->Archive(), db(), &tests, &error)) << error;
  ASSERT_EQ(tests.size(), 2u);
  EXPECT_TRUE(tests[0].latest);
  EXPECT_EQ(tests[0].rows, 1);
  const ArchivedTest& kept = tests[1];
  EXPECT_FALSE(kept.latest);
  EXPECT_EQ(kept.rows, 2);
  EXPECT_EQ(kept.module_count, 2);
  EXPECT_EQ(kept.decimals, 2);
  EXPECT_EQ(kept.sensor_types[0], "J");
  EXPECT_EQ(kept.sensor_types[1], "T");
  EXPECT_EQ(kept.instrument_number, "SN-42");
  EXPECT_EQ(kept.instrument_model, "M-64");
  EXPECT_EQ(kept.fields.product_number, "SN-42");
  EXPECT_EQ(kept.fields.report_number, "R-" + std::to_string(first.kept));  // as at the end
  EXPECT_EQ(std::stoll(Scalar("select count(*) from archived_reading")), 2);
}

TEST_F(ArchiveAcquisitionTest, AFullDiskKeepsTheTestFromStartingAndSaysWhy) {
  sim::SimOptions options;
  options.modules = 8;
  sim::Simulator sim(options);
  ASSERT_TRUE(sim.Start());
  bench_->Port().Set(sim.PtyPath());
  FieldsView first(state());
  first.stop_after = 12;
  ASSERT_TRUE(RunTest(&first));
  const std::string rows = Scalar("select count(*) from newdata");

  bench_->Archive().max_pages = std::stoll(Scalar("pragma page_count"));
  FieldsView second(state());
  ASSERT_TRUE(RunTest(&second));
  ASSERT_FALSE(second.events.empty());
  EXPECT_EQ(second.events.back().rfind("box:磁盘空间不足", 0), 0u) << second.events.back();
  for (const std::string& e : second.events) EXPECT_NE(e, "row");  // no cycle ran
  EXPECT_EQ(Scalar("select count(*) from newdata"), rows);
  EXPECT_EQ(Scalar("select count(*) from archived_reading"), "0");
}

}  // namespace
}  // namespace tcs
