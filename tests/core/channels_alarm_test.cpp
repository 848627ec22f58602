// Alarm states entered and left at the right readings: equality with a limit is no alarm, a
// missing reading changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "channels/alarm_monitor.h"

namespace tcs {
namespace {

TEST(AlarmMonitorTest, EntersAndLeavesAtTheRightReadings) {
  ChannelTable table;
  table.MutableRow(2).name = "绕组U";
  table.MutableRow(2).low = 10;
  table.MutableRow(2).high = 100;
  struct Step {
    std::optional<double> value;
    std::string line;  // "" when the reading adds none; else kind, value, limit
    int active;
  };
  const Step steps[] = {
      {50, "", 0},
      {100, "", 0},             // equal to the high limit: no alarm
      {100.01, "超上限 100.01 100", 1},
      {150, "", 1},             // still above: no second line
      {std::nullopt, "", 1},    // instrument away: the state stays
      {100, "恢复 100 100", 0}, // back to the limit itself
      {10, "", 0},              // equal to the low limit
      {9.99, "超下限 9.99 10", 1},
      {std::nullopt, "", 1},
      {120, "超上限 120 100", 1},  // straight from one alarm to the other: one line
      {55, "恢复 55 100", 0},
  };
  AlarmMonitor monitor;
  int n = 0;
  for (const Step& step : steps) {
    CycleReadings r;
    r[1] = step.value;
    r[0] = 1e9;  // CH1 has no limits: never an alarm
    const std::string time = "t" + std::to_string(++n);
    const std::vector<AlarmEvent> events = monitor.Feed(table, time, r);
    std::string line;
    if (!events.empty()) {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].time, time);
      EXPECT_EQ(events[0].channel, 2);
      EXPECT_EQ(events[0].name, "绕组U");
      line = std::string(events[0].KindText()) + " " + FormatNumber(events[0].value) + " " +
             FormatNumber(events[0].limit);
    }
    EXPECT_EQ(line, step.line) << "step " << n;
    EXPECT_EQ(monitor.ActiveCount(), step.active) << "step " << n;
  }
}

TEST(AlarmMonitorTest, LimitsChangedDuringTheTestAndManyChannels) {
  ChannelTable table;
  for (int c = 1; c <= kChannelCount; ++c) table.MutableRow(c).high = 50;
  AlarmMonitor monitor;
  CycleReadings r;
  for (int c = 1; c <= kChannelCount; ++c) r[c - 1] = c;  // CH51..CH64 above 50
  std::vector<AlarmEvent> events = monitor.Feed(table, "a", r);
  ASSERT_EQ(events.size(), 14u);
  EXPECT_EQ(events.front().channel, 51);  // in channel order
  EXPECT_EQ(monitor.ActiveCount(), 14);
  EXPECT_EQ(monitor.State(64), AlarmState::kHigh);
  // The limit taken away: the next reading recovers, naming the limit that had been crossed.
  table.MutableRow(64).high.reset();
  events = monitor.Feed(table, "b", r);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, AlarmEvent::kRecovered);
  EXPECT_EQ(events[0].limit, 50);
  EXPECT_EQ(monitor.ActiveCount(), 13);
  // A reading that is not a number is no reading.
  r[50] = std::nan("");
  EXPECT_TRUE(monitor.Feed(table, "c", r).empty());
  monitor.Reset();
  EXPECT_EQ(monitor.ActiveCount(), 0);
  EXPECT_EQ(monitor.State(51), AlarmState::kNormal);
}

}  // namespace
}  // namespace tcs
