// Two benches in one process: each with its own folder, database, port choice, simulated
// instrument, acquisition state and thread, side by side, neither reaching into the other.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "acquisition/acquisition_owner.h"
#include "acquisition/bench.h"
#include "sim/simulator.h"
#include "store/database.h"
#include "tests/core/acquisition_fixture.h"
#include "tests/core/log_fixture.h"

namespace tcs {
namespace {

using std::chrono::milliseconds;

// One bench with its instrument, a recording view and the owner of its thread.
struct Station {
  Station(const std::string& folder, const sim::SimOptions& options)
      : bench(folder, Clock{}, PortRoots{}, LinkOptions{true, 0}),
        sim(options),
        view(bench.Acquisition()) {}

  bool Start() {
    if (!sim.Start()) return false;
    std::filesystem::create_directories(bench.Folder());
    // The bench's own database and archive, started as the program starts them.
    CreateTables(bench.Db(), bench.Archive());  // with this bench's archive
    bench.Db().Connect();
    if (!bench.Port().Save(sim.PtyPath())) return false;
    bench.Acquisition().stop_requested = false;
    TsmThread_gz* thread = owner.Create();
    if (thread == nullptr) return false;
    thread->IntervalMs = 1000;
    bench.Acquisition().cycle = 1;
    return owner.Resume();
  }
  bool Running() const {
    const TsmThread_gz* thread = owner.Current();
    return thread != nullptr && thread->Started() && !thread->Ended();
  }
  int CyclesTaken() const { return bench.Acquisition().cycle.load() - 1; }

  Bench bench;
  sim::Simulator sim;
  RecorderView view;
  AcquisitionOwner owner{&view, bench};
};

class TwoBenchesTest : public LogFixture {
 protected:
  static sim::SimOptions Instrument(int modules, int decimals_code, double base) {
    sim::SimOptions options;
    options.modules = modules;
    options.decimals_code = decimals_code;
    options.value_fn = [base](int channel, int) { return base + channel; };
    return options;
  }

  // The one number the query sql gives on the database at path.
  static long long Count(const std::string& path, const std::string& sql) {
    Database db(path, Database::Use::kReader);
    Statement count = db.Prepare(sql);
    return count.Step() ? count.Int(0) : -1;
  }

  // Rows of newdata and of the archive's readings in the database at path.
  static long long Readings(const std::string& path) {
    Database db(path, Database::Use::kReader);
    long long rows = 0;
    for (const char* table : {"newdata", "archived_reading"}) {
      Statement count = db.Prepare(std::string("select count(*) from ") + table);
      if (count.Step()) rows += count.Int(0);
    }
    return rows;
  }
};

TEST_F(TwoBenchesTest, TwoInstrumentsRunSideBySideEachOnItsOwnBench) {
  // Two modules, one decimal, readings from 25; one module, two decimals, readings from 100.
  Station a(dir_ + "bench_a", Instrument(2, 0, 25.0));
  Station b(dir_ + "bench_b", Instrument(1, 1, 100.0));
  a.view.StopAfterCycle(3);  // the user stops bench A after its third cycle
  ASSERT_TRUE(a.Start());
  ASSERT_TRUE(b.Start());

  // A ends by its own stop while B goes on: a stop belongs to one bench.
  ASSERT_TRUE(
      WaitUntil([&] { return !a.Running() && b.CyclesTaken() >= 2; }, milliseconds(60000)));
  EXPECT_TRUE(b.Running());
  EXPECT_FALSE(b.bench.Acquisition().stop_requested.load());
  b.bench.Acquisition().RequestStop();
  ASSERT_TRUE(WaitUntil([&] { return !b.Running(); }, milliseconds(30000)));

  // Each bench connected to its own port only, and kept its choice in its own folder.
  for (Station* s : {&a, &b}) {
    SCOPED_TRACE(s->bench.Folder());
    const std::vector<Attempt> attempts =
        ConnectionAttempts(s->view.PanelTexts(), s->sim.PtyPath());
    ASSERT_FALSE(attempts.empty());
    EXPECT_EQ(attempts.back(), Attempt::kConnected);
    PortChoice stored(s->bench.Folder());
    EXPECT_EQ(stored.Load(), s->sim.PtyPath());
    EXPECT_EQ(s->bench.Acquisition().running.load(), 0);
  }

  // Each bench's configuration is its instrument's, and its cycles are its own.
  EXPECT_EQ(a.bench.Acquisition().config.module_count.load(), 2);
  EXPECT_EQ(a.bench.Acquisition().config.point_count.load(), 1);
  EXPECT_EQ(b.bench.Acquisition().config.module_count.load(), 1);
  EXPECT_EQ(b.bench.Acquisition().config.point_count.load(), 2);
  EXPECT_EQ(a.CyclesTaken(), 3);
  EXPECT_GE(b.CyclesTaken(), 2);
  EXPECT_EQ(a.view.data_table.RowCount(), a.CyclesTaken() + 1);
  EXPECT_EQ(b.view.data_table.RowCount(), b.CyclesTaken() + 1);
  // The readings each view shows are its own instrument's, with its own decimals and channels.
  for (int cycle = 1; cycle <= a.CyclesTaken(); ++cycle) {
    EXPECT_EQ(a.view.data_table.Cell(2, cycle), "25.0") << cycle;
    EXPECT_EQ(a.view.data_table.Cell(2 + 15, cycle), "40.0") << cycle;
  }
  for (int cycle = 1; cycle <= b.CyclesTaken(); ++cycle) {
    EXPECT_EQ(b.view.data_table.Cell(2, cycle), "100.00") << cycle;
    EXPECT_EQ(b.view.data_table.Cell(2 + 7, cycle), "107.00") << cycle;
    EXPECT_EQ(b.view.data_table.Cell(2 + 8, cycle), "") << cycle;
  }

  // Each folder's database holds its own bench's readings, all of them, and none of the other's:
  // the first channel reads 25 on A's instrument and 100 on B's.
  for (Station* s : {&a, &b}) s->bench.Db().Close();
  EXPECT_EQ(Readings(a.bench.Folder() + "ZEB_DATA.db"), a.CyclesTaken());
  EXPECT_EQ(Readings(b.bench.Folder() + "ZEB_DATA.db"), b.CyclesTaken());
  EXPECT_EQ(Count(a.bench.Folder() + "ZEB_DATA.db", "select count(*) from newdata where val1 <> 25"),
            0);
  EXPECT_EQ(
      Count(b.bench.Folder() + "ZEB_DATA.db", "select count(*) from newdata where val1 <> 100"), 0);
  // Nothing went to the process's log folder (AppDir): it has no database at all.
  EXPECT_FALSE(std::filesystem::exists(DatabaseFileIn(AppDir())));
}

}  // namespace
}  // namespace tcs
