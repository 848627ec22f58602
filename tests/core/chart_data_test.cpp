// The chart's data read from a point source: over any number of readings the curves hold what
// bucketing every row of the table gives; an emptied table starts them again; a failed query
// loses nothing; the history range is inclusive and bound; a zoomed range is read in full.
#include "chart/chart_data.h"

#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "chart/chart_gaps.h"
#include "chart/chart_time.h"
#include "store/database.h"
#include "tests/core/db_helpers.h"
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

const std::nullopt_t N = std::nullopt;

// Every point of one channel, read on the folder's connection as plainly as possible.
std::vector<ChartPoint> AllPoints(Database& db, const std::string& sql) {
  std::vector<ChartPoint> points;
  ResultSet rs;
  EXPECT_TRUE(OpenQuery(db, sql, rs));
  for (const auto& row : rs.Data().rows) {
    double x, y;
    if (row[0] && row[1] && LocalTimeToEpoch(*row[1], &x)) {
      y = std::stod(*row[0]);
      points.push_back({x, y});
    }
  }
  return points;
}

std::vector<ChartPoint> Bucketed(const std::vector<ChartPoint>& points, int max_buckets) {
  CurveBuckets c(max_buckets);
  for (const ChartPoint& p : points) c.Add(p.x, p.y);
  return c.Points();
}

class ChartDataTest : public StoreTest {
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

  // Inserts the readings as the acquisition does (or as the import does, into olddata), with
  // one more channel the chart is not asked for.
  void Insert(const std::vector<Reading>& readings, const std::string& table = "newdata") {
    const std::string time_column = table == "newdata" ? "dtime2" : "dtime";
    for (const Reading& r : readings) {
      std::string columns = time_column + ", val" + std::to_string(kChannels + 1);
      std::string values = "'" + r.time + "', 99";
      for (int c = 0; c < kChannels; ++c) {
        columns += ", val" + std::to_string(c + 1);
        values += ", " + (r.values[c] ? std::to_string(*r.values[c]) : std::string("NULL"));
      }
      ASSERT_TRUE(ExecSql(db(), "INSERT INTO " + table + "(" + columns + ") VALUES (" + values + ")"));
    }
  }

  static std::vector<Reading> Seconds(const std::string& day, int first, int count) {
    std::vector<Reading> r;
    for (int i = first; i < first + count; ++i) {
      char time[32];
      snprintf(time, sizeof time, "%s %02d:%02d:%02d", day.c_str(), i / 3600 % 24, i / 60 % 60,
               i % 60);
      std::vector<std::optional<double>> v;
      for (int c = 0; c < kChannels; ++c) v.push_back(20 + c + ((i * (c + 3)) % 17) * 0.5);
      if (i % 5 == 0) v[1].reset();
      r.push_back({time, v});
    }
    return r;
  }

  // The curves equal bucketing every row of newdata.
  void ExpectCurvesMatchTable(const ChartData& data, int max_buckets,
                                     const std::string& table = "newdata") {
    const std::string t = table == "newdata" ? "dtime2" : "dtime";
    for (int c = 1; c <= kChannels; ++c) {
      SCOPED_TRACE("channel " + std::to_string(c));
      const auto all = AllPoints(db(), "select val" + std::to_string(c) + "," + t + " from " + table +
                                 " order by " + (table == "newdata" ? "ID" : "dtime"));
      EXPECT_EQ(data.Curve(c).Points(), Bucketed(all, max_buckets));
    }
  }

  std::optional<std::string> old_tz_;
};

// Reads with the step size of the program and with steps of one and two rows, so that one
// reading spans several steps.
class ChartDataSteps : public ChartDataTest, public ::testing::WithParamInterface<int> {
 protected:
  void ReadAll(ChartData& data) {
    while (data.Step(GetParam())) {
    }
  }
};

TEST_P(ChartDataSteps, ReadingsAddUpToTheWholeTable) {
  ChartData data;
  ASSERT_TRUE(data.Start(ChartSource::Live(db()), kChannels));  // empty table
  ReadAll(data);
  EXPECT_TRUE(data.Curve(1).Empty());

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
    ASSERT_TRUE(data.ReadNew());
    ReadAll(data);
    ExpectCurvesMatchTable(data, CurveBuckets::kDefaultMaxBuckets);
  }
  // Across the clock change, 01:59:58 and 03:00:00 are two seconds apart.
  const auto ch2 = data.Curve(2).Points();
  ASSERT_GE(ch2.size(), 2u);
  EXPECT_EQ(ch2[1].x - ch2[0].x, 2);
  EXPECT_TRUE(LogLines("Except").empty());
}

TEST_P(ChartDataSteps, LiveRefreshGivesTheSameBucketsAsARebuild) {
  constexpr int kBuckets = 16;  // few buckets, so that the readings widen them several times
  ChartData live(kBuckets);
  ASSERT_TRUE(live.Start(ChartSource::Live(db()), kChannels));
  int second = 0;
  for (int batch : {1, 3, 40, 200, 7, 900}) {
    Insert(Seconds("2024-05-01", second, batch));
    second += batch;
    ASSERT_TRUE(live.ReadNew());
    ReadAll(live);
  }
  ChartData rebuilt(kBuckets);
  ASSERT_TRUE(rebuilt.Start(ChartSource::Live(db()), kChannels));
  ReadAll(rebuilt);
  for (int c = 1; c <= kChannels; ++c) {
    SCOPED_TRACE("channel " + std::to_string(c));
    const auto& a = live.Curve(c).Buckets();
    const auto& b = rebuilt.Curve(c).Buckets();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].index, b[i].index);
      EXPECT_TRUE(a[i].first == b[i].first && a[i].min == b[i].min && a[i].max == b[i].max &&
                  a[i].last == b[i].last);
    }
    EXPECT_GT(live.Curve(c).Width(), 1.0);
  }
  ExpectCurvesMatchTable(live, kBuckets);
}

TEST_P(ChartDataSteps, EmptiedTableStartsTheCurvesAgain) {
  ChartData data;
  Insert(Seconds("2024-01-01", 0, 3));
  ASSERT_TRUE(data.Start(ChartSource::Live(db()), kChannels));
  ReadAll(data);
  ASSERT_EQ(data.Curve(1).Points().size(), 3u);

  ASSERT_TRUE(ExecSql(db(), "DELETE FROM newdata"));
  ASSERT_TRUE(data.ReadNew());
  ReadAll(data);
  EXPECT_TRUE(data.Curve(1).Empty());

  // Emptied and refilled past the last row read before, between two readings: the IDs start
  // again at 1, so "ID > last" alone would miss the first rows of the new test.
  Insert(Seconds("2024-02-01", 0, 1));
  ASSERT_TRUE(data.ReadNew());
  ReadAll(data);
  ASSERT_TRUE(ExecSql(db(), "DELETE FROM newdata"));
  Insert(Seconds("2024-02-02", 0, 3));
  ASSERT_TRUE(data.ReadNew());
  ReadAll(data);
  ExpectCurvesMatchTable(data, CurveBuckets::kDefaultMaxBuckets);
  EXPECT_EQ(data.Curve(1).Points().size(), 3u);
}

TEST_P(ChartDataSteps, FailingQueryLosesNothing) {
  ChartData data;
  Insert(Seconds("2024-01-01", 0, 1));
  ASSERT_TRUE(data.Start(ChartSource::Live(db()), kChannels));
  ReadAll(data);

  Insert(Seconds("2024-01-01", 1, 1));
  ASSERT_TRUE(ExecSql(db(), "ALTER TABLE newdata RENAME TO parked"));
  data.ReadNew();  // the statement may fail when prepared or at its first row
  ReadAll(data);
  const auto lines = LogLines("Except");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" sql异常.\rno such table: newdata"), std::string::npos) << lines[0];

  ASSERT_TRUE(ExecSql(db(), "ALTER TABLE parked RENAME TO newdata"));
  ASSERT_TRUE(data.ReadNew());
  ReadAll(data);
  ExpectCurvesMatchTable(data, CurveBuckets::kDefaultMaxBuckets);
  EXPECT_EQ(data.Curve(1).Points().size(), 2u);
}

TEST_P(ChartDataSteps, ZoomedRangeIsReadAtFullDetail) {
  constexpr int kBuckets = 20;
  Insert(Seconds("2024-05-01", 0, 3000));
  ChartData data(kBuckets);
  ASSERT_TRUE(data.Start(ChartSource::Live(db()), kChannels));
  ReadAll(data);
  ASSERT_GE(data.WidestBucket(), 128.0);
  double t0;
  ASSERT_TRUE(LocalTimeToEpoch("2024-05-01 00:00:00", &t0));

  struct Case {
    double lo, hi;  // seconds after t0
    bool every_point;
  };
  // Ten seconds: every row around them; 400 seconds: more rows than buckets, bucketed again.
  for (const Case& k : {Case{1000, 1010, true}, Case{1000, 1400, false}}) {
    SCOPED_TRACE("zoom " + std::to_string(k.lo) + ".." + std::to_string(k.hi));
    data.StartDetail(t0 + k.lo, t0 + k.hi);
    ReadAll(data);
    ASSERT_TRUE(data.DetailReady());
    // Half the range more on either side is read again; outside that the curves stay.
    const double half = (k.hi - k.lo) / 2;
    const double lo = t0 + k.lo - half, hi = t0 + k.hi + half;
    for (int c : {1, 2, 6}) {
      SCOPED_TRACE("channel " + std::to_string(c));
      const auto all = AllPoints(db(), "select val" + std::to_string(c) + ",dtime2 from newdata");
      std::vector<ChartPoint> inside;
      for (const ChartPoint& p : all) {
        if (p.x >= lo && p.x < hi) inside.push_back(p);
      }
      const std::vector<ChartPoint> detail = Bucketed(inside, 2 * kBuckets);
      EXPECT_EQ(detail.size() == inside.size(), k.every_point);
      std::vector<ChartPoint> want;
      data.Curve(c).AppendPoints(&want, -1e300, lo);
      want.insert(want.end(), detail.begin(), detail.end());
      data.Curve(c).AppendPoints(&want, hi, 1e300);
      std::vector<ChartPoint> shown;
      data.PointsOf(c, &shown);
      EXPECT_EQ(shown, want);
    }
  }

  // Rows appended within the range join it.
  data.StartDetail(t0 + 2990, t0 + 3010);
  ReadAll(data);
  Insert(Seconds("2024-05-01", 3000, 5));
  ASSERT_TRUE(data.ReadNew());
  ReadAll(data);
  std::vector<ChartPoint> shown;
  data.PointsOf(1, &shown);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().x, t0 + 3004);

  // Back to the whole range.
  data.ClearDetail();
  shown.clear();
  data.PointsOf(1, &shown);
  EXPECT_EQ(shown, data.Curve(1).Points());
}

INSTANTIATE_TEST_SUITE_P(Steps, ChartDataSteps, ::testing::Values(4096, 1, 2));

TEST_F(ChartDataTest, HistoryRangeIsInclusiveAndBound) {
  Insert(Seconds("2024-06-01", 0, 10), "olddata");
  Insert(Seconds("2024-05-01", 0, 10), "newdata");
  struct Case {
    const char* start;
    const char* end;
    size_t points;  // of channel 1
  };
  const std::vector<Case> cases = {
      {"2024-06-01 00:00:00", "2024-06-01 00:00:09", 10},
      {"2024-06-01 00:00:02", "2024-06-01 00:00:04", 3},  // both ends included
      {"2024-06-01 00:00:05", "2024-06-01 00:00:05", 1},  // start and end equal
      {"2024-06-01 00:00:10", "2024-06-02 00:00:00", 0},
      {"2024-06-01 00:00:04", "2024-06-01 00:00:02", 0},
      // A text is a value, never part of the statement.
      {"2024-06-01 00:00:00' OR '1'='1", "2024-06-01 00:00:00", 0},
      {"", "9999' --", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " .. " + c.end);
    ChartData data;
    ASSERT_TRUE(data.Start(ChartSource::History(db(), c.start, c.end), kChannels));
    data.ReadAll();
    EXPECT_EQ(data.Curve(1).Points().size(), c.points);
  }
  EXPECT_TRUE(LogLines("Except").empty());
  // The whole range: every row of olddata, none of newdata.
  ChartData data;
  ASSERT_TRUE(
      data.Start(ChartSource::History(db(), "0000-01-01 00:00:00", "9999-12-31 23:59:59"), kChannels));
  data.ReadAll();
  ExpectCurvesMatchTable(data, CurveBuckets::kDefaultMaxBuckets, "olddata");
}

// The x values after which a curve's points are broken.
std::vector<double> BreaksOf(const ChartData& data, int channel) {
  std::vector<ChartPoint> points;
  data.PointsOf(channel, &points);
  std::vector<double> after;
  for (size_t i = 1; i < points.size(); ++i) {
    if (IsBreak(points[i])) after.push_back(points[i - 1].x);
  }
  return after;
}

TEST_F(ChartDataTest, LiveCurveBreaksWhereTheInstrumentWentAway) {
  // A test at 1 s; the instrument away for 8 s after 00:00:09, then two more readings.
  std::vector<Reading> rows = Seconds("2024-05-01", 0, 10);
  for (const Reading& r : Seconds("2024-05-01", 18, 2)) rows.push_back(r);
  Insert(rows);
  double t0;
  ASSERT_TRUE(LocalTimeToEpoch("2024-05-01 00:00:00", &t0));
  ChartData data;
  ASSERT_TRUE(data.Start(ChartSource::Live(db(), 1.0), kChannels));
  data.ReadAll();
  EXPECT_EQ(data.Gap(), 3);
  EXPECT_EQ(BreaksOf(data, 1), std::vector<double>{t0 + 9});
  // Channel 2 misses every fifth reading (NULL): two seconds apart, still one line before the
  // gap.
  EXPECT_EQ(BreaksOf(data, 2), std::vector<double>{t0 + 9});

  // The next readings come in slices, as the refresh reads them; a second gap breaks too.
  Insert(Seconds("2024-05-01", 30, 3));
  ASSERT_TRUE(data.ReadNew());
  data.ReadAll();
  EXPECT_EQ(BreaksOf(data, 1), (std::vector<double>{t0 + 9, t0 + 19}));

  // At a 10 s interval the same rows are one line.
  ASSERT_TRUE(data.Start(ChartSource::Live(db(), 10.0), kChannels));
  data.ReadAll();
  EXPECT_TRUE(BreaksOf(data, 1).empty());
}

TEST_F(ChartDataTest, HistoryCurveBreaksAtThreeMedianSpacings) {
  // Readings every 10 s; pauses of 25 s (kept as a line) and of 40 s (a break).
  std::vector<Reading> rows;
  int second = 0;
  for (int i = 0; i < 20; ++i) {
    const std::vector<Reading> one = Seconds("2024-06-01", second, 1);
    rows.push_back(one[0]);
    second += i == 5 ? 25 : i == 12 ? 40 : 10;
  }
  Insert(rows, "olddata");
  double t0;
  ASSERT_TRUE(LocalTimeToEpoch("2024-06-01 00:00:00", &t0));
  ChartData data;
  ASSERT_TRUE(
      data.Start(ChartSource::History(db(), "2024-06-01 00:00:00", "2024-06-01 23:59:59"), kChannels));
  data.ReadAll();
  EXPECT_EQ(data.MedianSpacing(), 10);
  EXPECT_EQ(data.Gap(), 30);
  // Row 12 lies at 5 * 10 + 25 + 6 * 10 = 135 s.
  EXPECT_EQ(BreaksOf(data, 1), std::vector<double>{t0 + 135});
}

TEST_F(ChartDataTest, UnreadableChannelsStopTheCurvesBeforeThem) {
  // A newdata of an older program with only three reading columns.
  ASSERT_TRUE(ExecSql(db(), "DROP TABLE newdata"));
  ASSERT_TRUE(
      ExecSql(db(), "CREATE TABLE newdata ([ID] INTEGER PRIMARY KEY, [dtime2] TimeStamp, [val1] FLOAT, "
              "[val2] FLOAT, [val3] FLOAT)"));
  ASSERT_TRUE(
      ExecSql(db(), "INSERT INTO newdata(dtime2, val1, val2, val3) VALUES "
              "('2024-01-01 00:00:00', 1, 2, 3), ('2024-01-01 00:00:01', 4, 5, 6)"));
  ChartData data;
  EXPECT_FALSE(data.Start(ChartSource::Live(db()), 8));
  EXPECT_EQ(data.ReadableChannels(), 3);
  data.ReadAll();
  EXPECT_EQ(data.Curve(3).Points(),
            (std::vector<ChartPoint>{{data.Curve(3).FirstX(), 3}, {data.Curve(3).LastX(), 6}}));
  EXPECT_TRUE(data.Curve(4).Empty());
  const auto lines = LogLines("Except");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("no such column: val4"), std::string::npos) << lines[0];
}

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
      EXPECT_EQ(EpochToLocalTime(seconds), c.text);
    }
  }
  EXPECT_EQ(EpochToLocalTime(1709633472.75), "2024-03-05 10:11:12");
  if (old_tz) {
    setenv("TZ", old_tz->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace tcs
