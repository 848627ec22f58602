// The heat-run figures against a plain least-squares computation over the window's readings:
// known curves, gaps, the window's edge, large times; the stable times by their definition.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "channels/channel_figures.h"
#include "channels/heat_run.h"

namespace tcs {
namespace {

struct Point {
  double t;
  double y;
};

// Slope of the points with t in (T - window, T] by the textbook formula on centred values,
// recomputed from scratch (long double), K per second.
std::optional<double> OracleSlope(const std::vector<Point>& points, double T, double window) {
  long double n = 0, mt = 0, my = 0;
  for (const Point& p : points) {
    if (p.t > T - window && p.t <= T) {
      n += 1;
      mt += p.t;
      my += p.y;
    }
  }
  if (n < 2) return std::nullopt;
  mt /= n;
  my /= n;
  long double sxx = 0, sxy = 0;
  for (const Point& p : points) {
    if (p.t > T - window && p.t <= T) {
      sxx += (p.t - mt) * (p.t - mt);
      sxy += (p.t - mt) * (p.y - my);
    }
  }
  return static_cast<double>(sxy / sxx);
}

// A week-long run starts here: seconds since 1970 of 2024-03-05.
constexpr double kStart = 1709596800.0;

TEST(SlidingSlopeTest, MatchesLeastSquaresOnKnownCurves) {
  struct Curve {
    const char* name;
    double (*f)(double);  // value at seconds from the start
    double interval;
    double window;
  };
  const Curve curves[] = {
      {"linear ramp", [](double s) { return 20.0 + 12.0 * s / 3600.0; }, 1.0, 3600.0},
      {"approach", [](double s) { return 25.0 + 60.0 * (1 - std::exp(-s / 2400.0)); }, 1.0,
       3600.0},
      {"slow interval", [](double s) { return 80.0 - 5.0 * std::exp(-s / 9000.0); }, 7.0, 600.0},
  };
  for (const Curve& curve : curves) {
    SlidingSlope slope(curve.window);
    std::vector<Point> points;
    for (int i = 0; i < 20000; ++i) {
      const double t = kStart + i * curve.interval;
      const double y = curve.f(i * curve.interval);
      ASSERT_TRUE(slope.Add(t, y));
      points.push_back({t, y});
      if (i % 97 != 0 && i > 5) continue;
      const std::optional<double> want = OracleSlope(points, t, curve.window);
      const std::optional<double> got = slope.Slope();
      ASSERT_EQ(got.has_value(), want.has_value()) << curve.name << " at " << i;
      if (want) { ASSERT_NEAR(*got * 3600, *want * 3600, 1e-6) << curve.name << " at " << i; }
    }
    // Only the window's readings are held.
    EXPECT_EQ(slope.Count(), static_cast<size_t>(std::ceil(curve.window / curve.interval)));
    EXPECT_LE(slope.Capacity(), 2 * slope.Count() + 64);
  }
  // The ramp's rate is exactly its slope once the window has filled.
  SlidingSlope ramp(3600);
  for (int i = 0; i < 4000; ++i) ramp.Add(kStart + i, 20.0 + 12.0 * i / 3600.0);
  EXPECT_NEAR(*ramp.Slope() * 3600, 12.0, 1e-9);
}

TEST(SlidingSlopeTest, NoisyWeekWithGapsStaysWithTheRecomputation) {
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0.0, 0.3);
  std::uniform_real_distribution<double> jitter(0.0, 0.2);
  const double window = 3600;
  SlidingSlope slope(window);
  std::vector<Point> recent;  // what the oracle needs: the last window and a bit
  double t = kStart;
  for (int i = 0; i < 7 * 86400; ++i) {
    t += 1.0 + jitter(random);
    // The instrument is away for ten minutes every few hours, and once for two hours.
    const double hours = (t - kStart) / 3600;
    const bool away = std::fmod(hours, 5.0) < 0.17 || (hours > 50 && hours < 52);
    if (away) continue;
    const double y = 60 + 40 * (1 - std::exp(-hours / 6)) + noise(random);
    ASSERT_TRUE(slope.Add(t, y));
    recent.push_back({t, y});
    if (recent.size() > 8000) recent.erase(recent.begin(), recent.begin() + 4000);
    if (i % 5003 != 0 && !(hours > 52 && hours < 52.01)) continue;
    const std::optional<double> want = OracleSlope(recent, t, window);
    ASSERT_EQ(slope.Slope().has_value(), want.has_value()) << hours;
    if (want) { ASSERT_NEAR(*slope.Slope() * 3600, *want * 3600, 1e-6) << hours; }
  }
}

// Readings far faster than a slot's width: the memory stays at the slots' bound however many
// readings the window spans, and the points of a slot leave together, so the slope lies
// between the exact ones over the window and over the window and one slot more.
TEST(SlidingSlopeTest, FastReadingsShareSlots) {
  const double window = 600;
  const double width = window / (SlidingSlope::kMaxSlots - 2);
  const double step = 0.05;  // about three readings per slot
  struct Case {
    const char* name;
    double (*f)(double);
  } cases[] = {
      {"ramp", [](double s) { return 20.0 + 30.0 * s / 3600.0; }},
      {"approach", [](double s) { return 25.0 + 60.0 * (1 - std::exp(-s / 1200.0)); }},
  };
  for (const Case& c : cases) {
    SlidingSlope slope(window);
    std::vector<Point> points;
    for (int i = 0; i < 60000; ++i) {  // 3000 s: five windows
      const double t = kStart + i * step;
      const double y = c.f(i * step);
      ASSERT_TRUE(slope.Add(t, y));
      points.push_back({t, y});
      if (i % 4999 != 0 || i * step < 2 * window) continue;
      const double got = *slope.Slope() * 3600;
      const double exact = *OracleSlope(points, t, window) * 3600;
      const double wider = *OracleSlope(points, t, window + width) * 3600;
      EXPECT_GE(got, std::min(exact, wider) - 1e-6) << c.name << " at " << i;
      EXPECT_LE(got, std::max(exact, wider) + 1e-6) << c.name << " at " << i;
    }
    EXPECT_LE(slope.Capacity(), SlidingSlope::kMaxSlots) << c.name;
    EXPECT_GE(slope.Count(), static_cast<size_t>(window / step) - 1) << c.name;
    EXPECT_LE(slope.Count(), static_cast<size_t>((window + width) / step) + 1) << c.name;
  }
  // On a straight line any set of its points gives its slope: the slots' sums are exact.
  SlidingSlope line(window);
  for (int i = 0; i < 60000; ++i) line.Add(kStart + i * step, 40.0 + 0.01 * i * step);
  EXPECT_NEAR(*line.Slope(), 0.01, 1e-9);
}

TEST(SlidingSlopeTest, WindowEdgeAndOrder) {
  SlidingSlope slope(10);
  EXPECT_FALSE(slope.Slope());
  slope.Add(100, 1);
  EXPECT_FALSE(slope.Slope());  // one point has no slope
  slope.Add(105, 2);
  EXPECT_DOUBLE_EQ(*slope.Slope(), 0.2);
  // A point exactly one window after the first pushes the first out: (T - window, T].
  slope.Add(110, 10);
  EXPECT_EQ(slope.Count(), 2u);
  EXPECT_DOUBLE_EQ(*slope.Slope(), 8.0 / 5);
  // Times that do not move on are not taken.
  EXPECT_FALSE(slope.Add(110, 50));
  EXPECT_FALSE(slope.Add(104, 50));
  EXPECT_DOUBLE_EQ(*slope.Slope(), 8.0 / 5);
  // After a gap longer than the window only the new point is left.
  slope.Add(200, 3);
  EXPECT_EQ(slope.Count(), 1u);
  EXPECT_FALSE(slope.Slope());
}

CycleReadings Readings(std::initializer_list<std::pair<int, double>> values) {
  CycleReadings r;
  for (const auto& [channel, value] : values) r[channel - 1] = value;
  return r;
}

// The stable-since time by its definition, from the oracle's rates at each reading: the first
// reading time T of the last unbroken run of readings where the channel was stable, a reading
// being stable when every reading in [T - window, T] had a full window and |rate| <= threshold.
std::optional<double> OracleStableSince(const std::vector<Point>& points, double window,
                                        double threshold_kph) {
  std::vector<bool> steady;
  for (const Point& p : points) {
    const std::optional<double> s = OracleSlope(points, p.t, window);
    const bool full = p.t - points.front().t >= window;
    steady.push_back(full && s && std::fabs(*s * 3600) <= threshold_kph);
  }
  std::optional<double> since;
  for (size_t i = 0; i < points.size(); ++i) {
    // The run of steady readings up to this one must reach back a whole window.
    size_t j = i;
    while (j > 0 && steady[j - 1]) --j;
    const bool stable = steady[i] && points[i].t - points[j].t >= window;
    if (!stable) {
      since.reset();
    } else if (!since) {
      since = points[i].t;
    }
  }
  return since;
}

TEST(HeatRunTest, StableSinceMatchesTheDefinitionOnAnApproach) {
  HeatRunSettings settings;
  settings.window_minutes = 20;
  settings.threshold_k_per_h = 1.0;
  HeatRun run(settings);
  ChannelTable table;
  std::vector<Point> points;
  std::optional<double> first_stable;
  for (int i = 0; i < 6 * 3600; i += 10) {
    const double t = kStart + i;
    const double y = 30 + 50 * (1 - std::exp(-i / 3000.0));
    run.Feed(t, Readings({{5, y}}), {}, table);
    points.push_back({t, y});
    if (run.Channel(5).stable && !first_stable) first_stable = t;
    if (i % 1200 == 0) {
      const std::optional<double> want = OracleSlope(points, t, 1200);
      ASSERT_EQ(run.Channel(5).rate.has_value(), want.has_value());
      if (want) { EXPECT_NEAR(*run.Channel(5).rate, *want * 3600, 1e-6); }
    }
  }
  const std::optional<double> want = OracleStableSince(points, 1200, 1.0);
  ASSERT_TRUE(want);
  EXPECT_EQ(run.Channel(5).stable_since, want);
  EXPECT_EQ(first_stable, want);
  EXPECT_EQ(run.TestStableSince(), want);  // the only shown channel with readings
  // The rate fell to 1 K/h a window before that: 60 e^(-t/3000) K/h is 1 K/h at
  // t = 3000 ln 60 = 12,283 s, and a window's fitted slope is that of its middle, 600 s earlier.
  EXPECT_EQ(*run.Channel(5).below_since + 1200, *want);
  EXPECT_NEAR(*run.Channel(5).below_since - kStart, 12283 + 600, 30);
}

TEST(HeatRunTest, RiseAndRateFollowTheAmbientChannel) {
  HeatRunSettings settings;
  settings.window_minutes = 1;
  HeatRun run(settings);
  ChannelTable table;
  table.MutableRow(8).shown = false;
  // Ambient CH1 climbs 6 K/h; CH2 climbs 6 K/h too, so its rise is steady; CH3 is missing at
  // times; CH8 is hidden and climbing.
  for (int i = 0; i <= 240; i += 2) {
    const double t = kStart + i;
    const double amb = 20 + 6.0 * i / 3600;
    CycleReadings r = Readings({{1, amb}, {2, amb + 40}, {8, 50 + i}});
    if (i % 3 != 0) r[2] = 70.0;
    if (i == 120) r[0].reset();  // no ambient reading this cycle
    run.Feed(t, r, {1}, table);
    if (i == 120) {
      EXPECT_FALSE(run.Channel(2).rise);
      EXPECT_EQ(run.Channel(2).value, amb + 40);
    }
  }
  EXPECT_NEAR(*run.Channel(2).rise, 40, 1e-9);
  EXPECT_NEAR(*run.Channel(2).rate, 0, 1e-6);  // the rise, not the value
  EXPECT_NEAR(*run.Channel(1).rate, 6, 1e-6);  // the ambient channel: its own values
  EXPECT_FALSE(run.Channel(1).rise);
  EXPECT_TRUE(run.Channel(2).stable);
  EXPECT_FALSE(run.Channel(1).stable);  // 6 K/h, but the ambient channel does not count
  EXPECT_FALSE(run.Channel(8).stable);  // hidden: does not count either
  EXPECT_FALSE(run.Channel(3).value);  // missing in the last cycle: no value, no rise
  EXPECT_FALSE(run.Channel(3).rise);
  EXPECT_NEAR(*run.Channel(3).rate, -6, 1e-6);  // 70 under an ambient rising 6 K/h
  EXPECT_FALSE(run.TestStable());               // CH3 is shown and not stable
  table.MutableRow(3).shown = false;
  run.Feed(kStart + 242, Readings({{1, 20 + 6.0 * 242 / 3600}, {2, 60 + 6.0 * 242 / 3600}}), {1},
           table);
  EXPECT_TRUE(run.TestStable());
  EXPECT_EQ(run.TestStableSince(), kStart + 242);
}

}  // namespace
}  // namespace tcs

namespace tcs {
namespace {

// The ambient is the average of the ambient channels that have a reading of this cycle: one
// without a reading is left out, and with none of them the other channels have no rise and no
// point (their series go on as if the cycle had not been).
TEST(HeatRunTest, TheAmbientIsTheAverageOfTheAmbientChannelsThatHaveAReading) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    CycleReadings readings;
    std::vector<int> ambient;
    std::optional<double> average;
  };
  const Case cases[] = {
      {"all three", Readings({{3, 20}, {5, 22}, {9, 27}}), {3, 5, 9}, 23.0},
      {"CH5 missing", Readings({{3, 20}, {9, 27}}), {3, 5, 9}, 23.5},
      {"CH5 not a number", Readings({{3, 20}, {5, nan}, {9, 27}}), {3, 5, 9}, 23.5},
      {"one left", Readings({{9, 27}, {2, 90}}), {3, 5, 9}, 27.0},
      {"none with a reading", Readings({{2, 90}}), {3, 5, 9}, std::nullopt},
      {"no ambient channel", Readings({{3, 20}}), {}, std::nullopt},
      {"out of range ignored", Readings({{3, 20}}), {0, 3, 65}, 20.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AmbientAverage(c.readings, c.ambient), c.average) << c.what;
  }

  // In a run: CH2 holds 63, the three ambient channels read 20, 22 and 27 when they come.
  HeatRunSettings settings;
  settings.window_minutes = 1;
  HeatRun run(settings);
  ChannelTable table;
  const std::vector<int> ambient = {3, 5, 9};
  struct Cycle {
    std::vector<int> present;  // the ambient channels with a reading
    std::optional<double> rise;
  };
  const Cycle cycles[] = {
      {{3, 5, 9}, 40.0}, {{3, 9}, 39.5}, {{9}, 36.0}, {{}, std::nullopt}, {{5}, 41.0},
  };
  double t = kStart;
  for (const Cycle& c : cycles) {
    CycleReadings r = Readings({{2, 63}});
    for (int a : c.present) r[a - 1] = a == 3 ? 20.0 : a == 5 ? 22.0 : 27.0;
    t += 1;
    run.Feed(t, r, ambient, table);
    EXPECT_EQ(run.Channel(2).rise, c.rise) << c.present.size() << " ambient readings";
    EXPECT_EQ(run.Channel(2).value, 63.0);
    for (int a : ambient) EXPECT_FALSE(run.Channel(a).rise) << a;  // the references: no rise
  }
  EXPECT_EQ(run.Channel(2).first_time, kStart + 1);

  // A cycle without any ambient reading adds no point: a steady rise keeps a rate of 0 even
  // though the value alone climbs through such cycles.
  HeatRun steady(settings);
  for (int i = 0; i <= 120; ++i) {
    const double amb = 20 + i * 0.1;
    CycleReadings r = Readings({{2, amb + 40}});
    if (i % 4 != 0) {
      r[2] = amb - 1;  // CH3 and CH5 average to amb
      r[4] = amb + 1;
    }
    steady.Feed(kStart + i, r, {3, 5}, table);
  }
  ASSERT_TRUE(steady.Channel(2).rate);
  EXPECT_NEAR(*steady.Channel(2).rate, 0, 1e-9);
  EXPECT_FALSE(steady.Channel(2).rise);  // i = 120: no ambient reading
}

// The test's stability counts every shown channel that is not an ambient channel: ambient
// channels climbing at different rates keep no test from being stable, a hidden one neither.
TEST(HeatRunTest, TestStabilityLeavesOutEveryAmbientChannel) {
  HeatRunSettings settings;
  settings.window_minutes = 1;
  HeatRun run(settings);
  ChannelTable table;
  for (int c : {1, 3}) table.MutableRow(c).ambient = true;
  table.MutableRow(6).shown = false;  // falling, but hidden
  for (int i = 0; i <= 240; i += 2) {
    const double a1 = 20 + 6.0 * i / 3600;
    const double a3 = 22 + 12.0 * i / 3600;
    run.Feed(kStart + i, Readings({{1, a1}, {3, a3}, {2, (a1 + a3) / 2 + 40}, {6, 30 - i}}),
             table.AmbientChannels(), table);
  }
  EXPECT_NEAR(*run.Channel(2).rise, 40, 1e-9);
  EXPECT_NEAR(*run.Channel(2).rate, 0, 1e-6);
  EXPECT_TRUE(run.Channel(2).stable);
  EXPECT_NEAR(*run.Channel(1).rate, 6, 1e-6);  // the ambient channels: their own values
  EXPECT_NEAR(*run.Channel(3).rate, 12, 1e-6);
  EXPECT_FALSE(run.Channel(1).stable);
  EXPECT_FALSE(run.Channel(3).stable);
  EXPECT_TRUE(run.TestStable());
  // Only ambient channels shown: nothing to be stable.
  HeatRun only_ambient(settings);
  for (int i = 0; i <= 240; i += 2) {
    only_ambient.Feed(kStart + i, Readings({{1, 20}, {3, 22}}), table.AmbientChannels(), table);
  }
  EXPECT_TRUE(only_ambient.Channel(1).stable);
  EXPECT_FALSE(only_ambient.TestStable());
}

TEST(HeatRunTest, SettingsAmbientAndClockChangesStartAgainWhereTheyMust) {
  HeatRunSettings settings;
  settings.window_minutes = 1;
  HeatRun run(settings);
  ChannelTable table;
  const auto feed_until = [&](double from, double to, const std::vector<int>& ambient) {
    for (double t = from; t <= to; t += 1) run.Feed(kStart + t, Readings({{1, 20}, {2, 50}}), ambient, table);
  };
  feed_until(0, 130, {});
  ASSERT_TRUE(run.Channel(2).stable);
  EXPECT_EQ(run.Channel(2).stable_since, kStart + 120);  // full at 60, steady a window later
  EXPECT_EQ(run.TestStableSince(), kStart + 120);

  // A new threshold: the stretch starts again, the points stay (the window is still full).
  settings.threshold_k_per_h = 0.5;
  run.SetSettings(settings);
  feed_until(131, 200, {});
  EXPECT_EQ(run.Channel(2).below_since, kStart + 131);
  EXPECT_EQ(run.Channel(2).stable_since, kStart + 191);
  // Only the beep changed: nothing starts again.
  settings.beep = true;
  run.SetSettings(settings);
  feed_until(201, 201, {});
  EXPECT_EQ(run.Channel(2).stable_since, kStart + 191);

  // An ambient channel marked: the series are the rises now, and begin again.
  feed_until(202, 202, {1});
  EXPECT_EQ(run.Channel(2).first_time, kStart + 202);
  EXPECT_FALSE(run.Channel(2).stable);
  EXPECT_FALSE(run.TestStable());

  // Another ambient channel joins the set: the rises are over another average now, and begin
  // again; the same set fed again keeps them.
  feed_until(203, 210, {1});
  feed_until(211, 211, {1, 3});
  EXPECT_EQ(run.Channel(2).first_time, kStart + 211);
  feed_until(212, 215, {1, 3});
  EXPECT_EQ(run.Channel(2).first_time, kStart + 211);
  feed_until(216, 216, {1});  // one leaves
  EXPECT_EQ(run.Channel(2).first_time, kStart + 216);

  // The clock goes back: everything begins again at the new time; the same time is skipped.
  feed_until(100, 100, {1});
  EXPECT_EQ(run.Channel(2).first_time, kStart + 100);
  run.Feed(kStart + 100, Readings({{2, 99}}), {1}, table);
  EXPECT_EQ(run.Channel(2).value, 50.0);
}

// A rate is shown once its window holds 10 readings reaching back over a tenth of the window;
// before that a slope of two or three readings is the noise's (hundreds of K/h).
TEST(HeatRunTest, RateWaitsForTenReadingsOverATenthOfTheWindow) {
  struct Case {
    size_t readings;
    double span;
    double window;
    bool shown;
  } cases[] = {
      {9, 3600, 3600, false},      // a whole window, one reading short
      {10, 359.999, 3600, false},  // just under a tenth
      {10, 360, 3600, true},      {11, 6, 60, true},
      {1000, 5.9, 60, false},  // fast readings over too short a stretch
      {2, 60, 60, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RateMeaningful(c.readings, c.span, c.window), c.shown)
        << c.readings << " readings over " << c.span << " s of " << c.window;
  }

  // The same edges in a run, the times handed in (a minute's window: a tenth is 6 s). A noisy
  // channel, so that an early slope would be far off.
  HeatRunSettings settings;
  settings.window_minutes = 1;
  struct Run {
    const char* name;
    double step;      // seconds between readings
    int first_shown;  // index of the first reading with a rate; -1 never
  } runs[] = {
      {"one a second: the 10th reading is 9 s on", 1.0, 9},
      {"two a second: 10 readings span 4.5 s, 6 s takes 13", 0.5, 12},
      {"one every 6 s: the window holds 10", 6.0, 9},
      {"one every 7 s: the window never holds 10", 7.0, -1},
  };
  for (const Run& r : runs) {
    HeatRun run(settings);
    ChannelTable table;
    for (int i = 0; i <= 40; ++i) {
      run.Feed(kStart + i * r.step, Readings({{1, 20.0 + (i % 2 == 0 ? 0.4 : -0.4)}}), {}, table);
      const bool want = r.first_shown >= 0 && i >= r.first_shown;
      EXPECT_EQ(run.Channel(1).rate.has_value(), want) << r.name << ", reading " << i;
    }
  }

  // After a gap longer than the window the window starts again, and so does the wait.
  HeatRun run(settings);
  ChannelTable table;
  for (int i = 0; i <= 30; ++i) run.Feed(kStart + i, Readings({{1, 20.0}}), {}, table);
  ASSERT_TRUE(run.Channel(1).rate);
  for (int i = 0; i < 9; ++i) {
    run.Feed(kStart + 200 + i, Readings({{1, 20.0}}), {}, table);
    EXPECT_FALSE(run.Channel(1).rate) << i;
  }
  run.Feed(kStart + 209, Readings({{1, 20.0}}), {}, table);
  EXPECT_TRUE(run.Channel(1).rate);
}

// "稳定" needs a full window: the series a window long, then a window of steady rates.
TEST(HeatRunTest, StableOnlyOnceTheWindowIsFull) {
  HeatRunSettings settings;
  settings.window_minutes = 1;
  HeatRun run(settings);
  ChannelTable table;
  // A flat channel: its rate is 0 from the 10th reading on, long before the window is full.
  std::optional<double> first_steady, first_stable;
  for (int i = 0; i <= 130; ++i) {
    run.Feed(kStart + i, Readings({{1, 35.0}}), {}, table);
    if (run.Channel(1).below_since && !first_steady) first_steady = i;
    if (run.Channel(1).stable && !first_stable) first_stable = i;
    if (i == 9) {
      EXPECT_EQ(run.Channel(1).rate, 0.0);
    }
  }
  EXPECT_EQ(first_steady, 60.0);   // the window is full a window after the first reading
  EXPECT_EQ(first_stable, 120.0);  // and steady a whole window after that
  EXPECT_EQ(run.Channel(1).stable_since, kStart + 120);
  // Away for two windows: on return the rate waits for its readings again, and stability for a
  // window of shown, steady rates.
  for (int i = 0; i <= 70; ++i) {
    run.Feed(kStart + 260 + i, Readings({{1, 35.0}}), {}, table);
    EXPECT_EQ(run.Channel(1).stable, i >= 69) << i;  // rate from 269, stable a window later
  }
}

// "Stable at or below the threshold": a rate of exactly 1 K/h is steady, whichever way it goes;
// the least step above it is not. The readings are binary fractions every 225 s (16 to the
// hour's window), so the fitted rate is exact and the comparison meets the threshold itself.
TEST(HeatRunTest, RateExactlyAtTheThresholdIsSteady) {
  const struct {
    const char* name;
    double step;  // K per reading
    double rate;  // K/h the channel must show
    bool stable;
  } cases[] = {
      {"rising 1 K/h", 0.0625, 1.0, true},
      {"falling 1 K/h", -0.0625, -1.0, true},
      {"rising 1.0625 K/h", 0.0625 + 0.00390625, 1.0625, false},
  };
  for (const auto& c : cases) {
    HeatRun run;  // an hour's window, 1 K/h
    ChannelTable table;
    for (int i = 0; i <= 32; ++i) {
      run.Feed(kStart + 225.0 * i, Readings({{1, 40.0 + c.step * i}}), {}, table);
    }
    ASSERT_TRUE(run.Channel(1).rate) << c.name;
    EXPECT_EQ(*run.Channel(1).rate, c.rate) << c.name;  // exactly: the boundary itself
    EXPECT_EQ(run.Channel(1).stable, c.stable) << c.name;
    EXPECT_EQ(run.TestStable(), c.stable) << c.name;
  }
}

TEST(HeatRunTest, ChannelsWithoutReadingsDoNotHoldTheTestBack) {
  HeatRunSettings settings;
  settings.window_minutes = 1;
  HeatRun run(settings);
  ChannelTable table;  // all 64 shown; only CH1..CH8 measured (one module)
  CycleReadings r;
  for (int c = 1; c <= 8; ++c) r[c - 1] = 30.0 + c;
  for (int t = 0; t <= 120; ++t) run.Feed(kStart + t, r, {}, table);
  EXPECT_EQ(run.TestStableSince(), kStart + 120);
  // Nothing measured at all: never stable.
  HeatRun empty(settings);
  for (int t = 0; t <= 200; ++t) empty.Feed(kStart + t, CycleReadings{}, {}, table);
  EXPECT_FALSE(empty.TestStable());
}

TEST(ChannelFiguresTest, EditsTakeEffectAtTheNextCycleThroughTheBox) {
  ChannelConfigBox box;
  ChannelFigures figures;
  ChannelTable table;
  table.MutableRow(3).high = 100;
  table.MutableRow(3).name = "轴承";
  HeatRunSettings settings;
  settings.beep = true;
  settings.window_minutes = 1;
  box.Publish(table, settings);

  LocalTime time{2024, 3, 5, 23, 59, 0, 0};
  CycleReadings r;
  r[0] = 20.0;
  r[2] = 101.0;
  figures.TakeFrom(box);
  EXPECT_EQ(figures.Table().Row(3).high, std::nullopt);  // not before the cycle
  std::vector<AlarmEvent> events = figures.Feed(time, r);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].time, "2024-03-05 23:59:00");
  EXPECT_EQ(events[0].name, "轴承");
  EXPECT_TRUE(figures.BeepWanted());
  EXPECT_EQ(figures.AlarmCountText(), "报警 1");
  // Taking the box again without a new publication changes nothing; a new one is taken once,
  // and counts from the next cycle.
  EXPECT_FALSE(figures.TakeFrom(box));
  box.Publish(ChannelTable(), settings);
  EXPECT_TRUE(figures.TakeFrom(box));
  EXPECT_FALSE(figures.TakeFrom(box));
  EXPECT_EQ(figures.Table().Row(3).high, 100);
  time.second = 1;
  events = figures.Feed(time, r);
  ASSERT_EQ(events.size(), 1u);  // the table without limits: recovered
  EXPECT_EQ(events[0].kind, AlarmEvent::kRecovered);
  EXPECT_FALSE(figures.BeepWanted());
  EXPECT_EQ(figures.AlarmCountText(), "");

  // The stable time on the status bar goes past midnight as a clock time.
  for (int s = 2; s <= 130; ++s) {
    time = LocalTime{2024, 3, 6, 0, s / 60, s % 60, 0};
    figures.Feed(time, r);
  }
  // Begun at 23:59:00, full from 00:00:02, where the window holds one reading (no rate); the
  // rate is shown from the tenth reading after the gap, 00:00:11, and steady from there, stable
  // a window later.
  EXPECT_EQ(figures.TestStableText(), "稳定于 00:01:11");
  EXPECT_EQ(figures.StableText(1), "稳定");
  EXPECT_EQ(figures.RateText(1), "0.00");
  EXPECT_EQ(figures.RiseText(1, 1), "—");  // no ambient channel
  EXPECT_EQ(figures.RiseText(2, 1), "");   // no reading at all
  figures.Reset();
  EXPECT_EQ(figures.TestStableText(), "");
}

}  // namespace
}  // namespace tcs

namespace tcs {
namespace {

TEST(ChannelConfigBoxTest, AcquisitionThreadTakesWholeTablesWhileTheWindowPublishes) {
  ChannelConfigBox box;
  constexpr int kPublications = 2000;
  std::thread window([&box] {
    for (int i = 1; i <= kPublications; ++i) {
      ChannelTable table;
      // Every row of one publication carries the same number: a torn copy would mix them.
      for (int c = 1; c <= kChannelCount; ++c) table.MutableRow(c).high = i;
      HeatRunSettings settings;
      settings.window_minutes = 1 + i % 1440;
      box.Publish(table, settings);
    }
  });
  uint64_t seen = 0;
  double last = 0;
  bool torn = false;
  bool backwards = false;
  while (last < kPublications) {
    ChannelTable table;
    HeatRunSettings settings;
    if (!box.TakeNewer(&seen, &table, &settings)) continue;
    const double n = *table.Row(1).high;
    for (int c = 2; c <= kChannelCount; ++c) torn = torn || table.Row(c).high != n;
    torn = torn || settings.window_minutes != 1 + static_cast<int>(n) % 1440;
    backwards = backwards || n <= last;
    last = n;
  }
  window.join();
  EXPECT_FALSE(torn);
  EXPECT_FALSE(backwards);
  ChannelTable table;
  HeatRunSettings settings;
  EXPECT_FALSE(box.TakeNewer(&seen, &table, &settings));  // nothing newer than the last
}

}  // namespace
}  // namespace tcs
