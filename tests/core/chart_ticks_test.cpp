// The time axis's labels: never overlapping at any axis length, the date once when all ticks
// share it, on whole steps of local time.
#include "chart/chart_ticks.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

#include "chart/chart_time.h"

namespace tcs {
namespace {

// Pins TZ to CST-8, eight hours east of UTC with no summer time, so labels and whole-step checks
// do not depend on the machine's zone; TearDown restores the previous TZ or unsets it.
class ChartTicksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    old_tz_ = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
    setenv("TZ", "CST-8", 1);
    tzset();
  }
  void TearDown() override {
    if (old_tz_) {
      setenv("TZ", old_tz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // tzset is needed after each setenv so that the local-time conversions read the new zone.
    tzset();
  }
  // Turns a local stamp into epoch seconds; a stamp that does not parse fails the test and gives
  // 0.
  static double At(const std::string& text) {
    double x = 0;
    EXPECT_TRUE(LocalTimeToEpoch(text, &x)) << text;
    return x;
  }
  std::optional<std::string> old_tz_;
};

// The pixels per character and the least space between labels, handed to PlanTimeTicks and used
// again to check its result.
constexpr double kCharWidth = 7, kGap = 12;

TEST_F(ChartTicksTest, LabelsNeverOverlapAtAnyLength) {
  const double start = At("2024-03-05 09:00:00");
  const double spans[] = {0, 5, 40, 600, 3000, 3 * 3600, 20 * 3600, 2 * 86400, 40 * 86400,
                          800 * 86400};
  const double lengths[] = {120, 300, 555, 640, 1079, 1600, 4000};
  for (double span : spans) {
    for (double pixels : lengths) {
      SCOPED_TRACE(::testing::Message() << span << " s over " << pixels << " px");
      const TimeTicks plan = PlanTimeTicks(start, start + span, pixels, kCharWidth, kGap);
      // A zero span gives 0 pixels per second, so a second tick would fail the room check: an
      // empty range may carry one label at most.
      const double per_second = span > 0 ? pixels / span : 0;
      for (size_t k = 0; k < plan.ticks.size(); ++k) {
        const TimeTick& t = plan.ticks[k];
        EXPECT_GE(t.x, start);
        EXPECT_LE(t.x, start + span);
        if (k == 0) continue;
        const TimeTick& prev = plan.ticks[k - 1];
        const double distance = (t.x - prev.x) * per_second;
        // Labels stand centred on their ticks, so two neighbours need half of each width plus the
        // gap: two 8-character labels need (56 + 56) / 2 + 12 = 68 px.
        const double room = (TimeLabelWidth(prev.label, kCharWidth) +
                             TimeLabelWidth(t.label, kCharWidth)) / 2 + kGap;
        EXPECT_GE(distance, room) << prev.label << " | " << t.label;
      }
      if (span > 0) {
        EXPECT_FALSE(plan.ticks.empty()) << "a range of time is labelled";
      }
    }
  }
}

TEST_F(ChartTicksTest, DateShownOnceWhenAllTicksShareIt) {
  struct Case {
    const char* from;
    const char* to;
    double pixels;
    const char* first_label;
    const char* common_date;
  } cases[] = {
      // A short test: seconds, the date beside the axis.
      {"2024-03-05 09:00:00", "2024-03-05 09:00:40", 1000, "09:00:00", "2024-03-05"},
      // An afternoon: minutes.
      {"2024-03-05 13:07:00", "2024-03-05 17:00:00", 1000, "13:15", "2024-03-05"},
      // Over midnight: each label carries its date.
      {"2024-03-05 22:00:00", "2024-03-06 02:00:00", 1000, "2024-03-05\n22:00", ""},
      // Weeks: dates only, on whole weeks since the epoch (a Thursday).
      {"2024-03-05 00:00:00", "2024-04-20 00:00:00", 1000, "2024-03-07", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    const TimeTicks plan = PlanTimeTicks(At(c.from), At(c.to), c.pixels, kCharWidth, kGap);
    ASSERT_FALSE(plan.ticks.empty());
    EXPECT_EQ(plan.ticks[0].label, c.first_label);
    EXPECT_EQ(plan.common_date, c.common_date);
    for (const TimeTick& t : plan.ticks) {
      // On whole steps of local time.
      const std::string text = EpochToLocalTime(t.x);
      // Reads HH, MM and SS from "YYYY-MM-DD HH:MM:SS"; "13:15:00" gives 47700, a whole number of
      // 900-second steps.
      const int seconds_of_day = std::stoi(text.substr(11, 2)) * 3600 +
                                 std::stoi(text.substr(14, 2)) * 60 + std::stoi(text.substr(17, 2));
      // Only steps shorter than a day are checked against the seconds of the day.
      if (plan.step < 86400) {
        EXPECT_EQ(seconds_of_day % static_cast<int>(plan.step), 0) << text;
      }
    }
  }
}

TEST_F(ChartTicksTest, ShorterAxisTakesLongerSteps) {
  const double lo = At("2024-03-05 09:00:00"), hi = At("2024-03-05 10:00:00");
  const TimeTicks wide = PlanTimeTicks(lo, hi, 1600, kCharWidth, kGap);
  const TimeTicks narrow = PlanTimeTicks(lo, hi, 300, kCharWidth, kGap);
  // On the shorter axis fewer labels fit, so the step grows and the ticks thin out.
  EXPECT_LT(wide.step, narrow.step);
  EXPECT_GT(wide.ticks.size(), narrow.ticks.size());
  EXPECT_TRUE(PlanTimeTicks(hi, lo, 1000, kCharWidth, kGap).ticks.empty()) << "reversed";
  EXPECT_TRUE(PlanTimeTicks(lo, hi, 0, kCharWidth, kGap).ticks.empty()) << "no axis";
}

}  // namespace
}  // namespace tcs
