// The chart's incremental feed: over many ticks it hands out exactly what re-reading every
// column in full gives, and it notices when newdata was emptied.
#include "live/chart_feed.h"

#include <stdlib.h>
#include <time.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"
#include "tests/core/store_fixture.h"

namespace tcs {
namespace {

constexpr int kChannels = 6;
// Central Europe: summer time starts 2024-03-31 02:00 and ends 2024-10-27 03:00.
constexpr char kZone[] = "CET-1CEST,M3.5.0,M10.5.0/3";

struct Reading {
  std::string time;
  std::vector<std::optional<double>> values;  // channels 1..kChannels; nullopt is NULL
};

// Runs with the chunk size of the program and with chunks of one and two rows, so that the
// rows of one tick also span several queries.
class ChartFeedTest : public StoreTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    const char* tz = getenv("TZ");
    old_tz_ = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
    setenv("TZ", kZone, 1);
    tzset();
    StartDatabase();
  }
  void TearDown() override {
    if (old_tz_) {
      setenv("TZ", old_tz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    StoreTest::TearDown();
  }

  // Inserts the readings as the acquisition does, and one more channel the feed is not asked
  // for; remembers what each channel's points must be.
  void Insert(const std::vector<Reading>& readings) {
    for (const Reading& r : readings) {
      std::string columns = "dtime2, val" + std::to_string(kChannels + 1);
      std::string values = "'" + r.time + "', 99";
      for (int c = 0; c < kChannels; ++c) {
        columns += ", val" + std::to_string(c + 1);
        values += ", " + (r.values[c] ? std::to_string(*r.values[c]) : std::string("NULL"));
      }
      ASSERT_TRUE(ExecSql("INSERT INTO newdata(" + columns + ") VALUES (" + values + ")"));
      double x;
      if (!LocalTimeToEpoch(r.time, &x)) continue;  // a bad time stamp is no point
      for (int c = 0; c < kChannels; ++c) {
        if (r.values[c]) expected_[c].push_back({x, *r.values[c]});
      }
    }
  }

  // Applies a tick to the curves as the chart does.
  void Apply(const ChartFeed::Update& update) {
    ASSERT_EQ(update.points.size(), static_cast<size_t>(kChannels));
    for (int c = 0; c < kChannels; ++c) {
      if (update.rebuild) curves_[c].clear();
      curves_[c].insert(curves_[c].end(), update.points[c].begin(), update.points[c].end());
    }
  }

  void ExpectCurvesMatchFullRead() {
    for (int c = 0; c < kChannels; ++c) {
      SCOPED_TRACE("channel " + std::to_string(c + 1));
      std::vector<ChartPoint> full;
      ASSERT_TRUE(ReadAllPoints(c + 1, &full));
      EXPECT_EQ(full, expected_[c]);
      EXPECT_EQ(curves_[c], expected_[c]);
    }
  }

  std::optional<std::string> old_tz_;
  std::map<int, std::vector<ChartPoint>> expected_;
  std::map<int, std::vector<ChartPoint>> curves_;
};

const std::nullopt_t N = std::nullopt;

TEST_P(ChartFeedTest, TicksAddUpToTheFullRead) {
  ChartFeed feed(kChannels, GetParam());
  ChartFeed::Update update;

  ASSERT_TRUE(feed.Tick(&update));  // empty table
  EXPECT_TRUE(update.rebuild);
  Apply(update);

  const std::vector<std::vector<Reading>> batches = {
      {{"2024-03-31 01:59:58", {20.5, 21, N, -3.25, 0, 1000}},
       {"2024-03-31 01:59:59", {20.6, N, N, N, N, N}},
       // summer time begins: one second later by the clock on the wall is an hour on
       {"2024-03-31 03:00:00", {N, 22, 23, 24, 25, 26}}},
      {},  // a tick with nothing new
      {{"2024-03-31 03:00:01", {N, N, N, N, N, N}},
       {"not a time", {1, 2, 3, 4, 5, 6}},
       {"2024-03-31 03:59:59", {1.5, N, 3.5, N, 5.5, N}}},
      {{"2024-10-27 02:30:00", {-0.1, -0.2, -0.3, -0.4, -0.5, -0.6}},
       {"2024-10-27 04:00:00", {7, 7, 7, 7, 7, 7}}},
      {{"2024-10-28 00:00:00", {8, N, 8, N, 8, N}}},
  };
  for (const auto& batch : batches) {
    Insert(batch);
    ASSERT_TRUE(feed.Tick(&update));
    EXPECT_FALSE(update.rebuild);
    Apply(update);
    ExpectCurvesMatchFullRead();
  }
  // Across the clock change, 01:59:58 and 03:00:00 are two seconds apart.
  ASSERT_GE(curves_[1].size(), 2u);
  EXPECT_EQ(curves_[1][1].x - curves_[1][0].x, 2);
  EXPECT_TRUE(LogLines("Except").empty());
}

TEST_P(ChartFeedTest, EmptiedTableAsksForARebuild) {
  ChartFeed feed(kChannels, GetParam());
  ChartFeed::Update update;
  const std::vector<Reading> first = {{"2024-01-01 00:00:00", {1, 1, 1, 1, 1, 1}},
                                      {"2024-01-01 00:00:01", {2, 2, 2, 2, 2, 2}},
                                      {"2024-01-01 00:00:02", {3, 3, 3, 3, 3, 3}}};
  Insert(first);
  ASSERT_TRUE(feed.Tick(&update));
  Apply(update);

  // Emptied: the curves are cleared.
  ASSERT_TRUE(ExecSql("DELETE FROM newdata"));
  expected_.clear();
  ASSERT_TRUE(feed.Tick(&update));
  EXPECT_TRUE(update.rebuild);
  Apply(update);
  ExpectCurvesMatchFullRead();

  // Emptied and refilled past the last row read before, between two ticks: the IDs start
  // again at 1, so "ID > last" alone would miss the first rows of the new test.
  Insert({{"2024-02-01 00:00:00", {5, 5, 5, 5, 5, 5}}});
  ASSERT_TRUE(feed.Tick(&update));
  EXPECT_FALSE(update.rebuild);
  Apply(update);
  ASSERT_TRUE(ExecSql("DELETE FROM newdata"));
  expected_.clear();
  Insert({{"2024-02-02 00:00:00", {6, 6, 6, 6, 6, 6}},
          {"2024-02-02 00:00:01", {7, N, 7, N, 7, N}},
          {"2024-02-02 00:00:02", {8, 8, 8, 8, 8, 8}}});
  ASSERT_TRUE(feed.Tick(&update));
  EXPECT_TRUE(update.rebuild);
  Apply(update);
  ExpectCurvesMatchFullRead();

  // Reset starts again from the first row.
  feed.Reset(kChannels);
  ASSERT_TRUE(feed.Tick(&update));
  EXPECT_TRUE(update.rebuild);
  EXPECT_EQ(update.points[0].size(), 3u);
}

TEST_P(ChartFeedTest, FailingQueryLosesNothing) {
  ChartFeed feed(kChannels, GetParam());
  ChartFeed::Update update;
  Insert({{"2024-01-01 00:00:00", {1, 1, 1, 1, 1, 1}}});
  ASSERT_TRUE(feed.Tick(&update));
  Apply(update);

  Insert({{"2024-01-01 00:00:01", {2, 2, 2, 2, 2, 2}}});
  ASSERT_TRUE(ExecSql("ALTER TABLE newdata RENAME TO parked"));
  EXPECT_FALSE(feed.Tick(&update));
  const auto lines = LogLines("Except");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" sql异常.\rno such table: newdata"), std::string::npos) << lines[0];

  ASSERT_TRUE(ExecSql("ALTER TABLE parked RENAME TO newdata"));
  ASSERT_TRUE(feed.Tick(&update));
  EXPECT_FALSE(update.rebuild);
  Apply(update);
  ExpectCurvesMatchFullRead();
}

INSTANTIATE_TEST_SUITE_P(Chunks, ChartFeedTest, ::testing::Values(ChartFeed::kChunkRows, 1, 2));

TEST(LocalTimeToEpochTest, AcceptsOnlyTheDatabaseTimeStamp) {
  const char* old = getenv("TZ");
  const std::optional<std::string> old_tz =
      old != nullptr ? std::optional<std::string>(old) : std::nullopt;
  setenv("TZ", "UTC0", 1);
  tzset();
  struct Case {
    const char* text;
    std::optional<double> seconds;
  };
  const std::vector<Case> cases = {
      {"1970-01-01 00:00:00", 0.0},
      {"2024-03-05 10:11:12", 1709633472.0},
      {"2024-02-29 23:59:59", 1709251199.0},
      {"", N},
      {"2024-03-05", N},
      {"2024-03-05 10:11", N},
      {"2024-03-05T10:11:12", N},
      {"2024-03-05 10:11:12.5", N},
      {"2024-13-05 10:11:12", N},
      {"2023-02-29 10:11:12", N},
      {"2024-04-31 10:11:12", N},
      {"2024-03-05 24:00:00", N},
      {"2024-03-05 10:60:00", N},
      {"2024-03-05 10:11:60", N},
      {"2024-3-5 10:11:12xx", N},
      {"20x4-03-05 10:11:12", N},
  };
  for (const Case& c : cases) {
    double seconds = -1;
    const bool ok = LocalTimeToEpoch(c.text, &seconds);
    EXPECT_EQ(ok, c.seconds.has_value()) << c.text;
    if (ok && c.seconds) {
      EXPECT_EQ(seconds, *c.seconds) << c.text;
    }
  }
  if (old_tz) {
    setenv("TZ", old_tz->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace tcs
