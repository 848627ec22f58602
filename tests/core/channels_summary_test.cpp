// The per-channel summary of a test (the report's second sheet): names, extremes over the
// readings that came, the last rise and rate, the stable-since time as a date and time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channels/channel_summary.h"

namespace tcs {
namespace {

TEST(ChannelSummaryTest, RowsOfShownChannelsWithReadings) {
  ChannelTable table;
  table.MutableRow(1).name = "环境";
  table.MutableRow(1).ambient = true;
  table.MutableRow(2).name = "绕组U";
  table.MutableRow(4).shown = false;
  table.MutableRow(6).ambient = true;  // a second ambient channel, not shown: still averaged
  table.MutableRow(6).shown = false;
  HeatRunSettings settings;
  settings.window_minutes = 1;
  ChannelSummary summary(table, settings);
  // 23:58:00 + i s; CH2 climbs then holds at 80 over an ambient of 20 (CH1 at 16 and CH6 at 24,
  // CH6 missing at times); CH3 misses every other reading; CH4 is hidden; CH5 never comes.
  for (int i = 0; i <= 300; ++i) {
    const int s = 58 * 60 + i;
    LocalTime time{2024, 2, 29, 23, s / 60 % 60, s % 60, 0};
    if (s >= 3600) time = LocalTime{2024, 3, 1, 0, (s - 3600) / 60, s % 60, 0};
    CycleReadings r;
    r[0] = i % 7 == 3 ? 20.0 : 16.0;  // alone when CH6 has no reading
    if (i % 7 != 3) r[5] = 24.0;
    r[1] = i < 100 ? 60.0 + i * 0.2 : 80.0;
    if (i % 2 == 0) r[2] = 30.0 + (i % 4 == 0 ? 1 : -1);
    r[3] = 99.0;
    summary.Feed(time, r);
  }
  const std::vector<ChannelSummaryRow> rows = summary.Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].display_name, "CH1 环境");
  EXPECT_FALSE(rows[0].rise);  // the reference itself
  EXPECT_EQ(rows[1].display_name, "CH2 绕组U");
  EXPECT_EQ(rows[1].last, 80.0);
  EXPECT_EQ(rows[1].rise, 60.0);
  EXPECT_EQ(rows[1].max, 80.0);
  EXPECT_EQ(rows[1].min, 60.0);
  // The last ramp reading is at 99 s; the window (T - 60 s, T] is free of it from 159 s: steady
  // from there, stable a window later, at 23:58:00 + 219 s = 00:01:39 the next day.
  EXPECT_EQ(rows[1].stable_since, "2024-03-01 00:01:39");
  EXPECT_NEAR(*rows[1].average, (100 * 60.0 + 0.2 * 4950 + 201 * 80.0) / 301, 1e-9);
  EXPECT_EQ(rows[2].display_name, "CH3");
  EXPECT_EQ(rows[2].last, 31.0);  // 300 % 4 == 0
  EXPECT_NEAR(*rows[2].average, (76 * 31.0 + 75 * 29.0) / 151, 1e-9);  // the readings that came
  EXPECT_EQ(ChannelSummary::Texts(rows[1], 1),
            (std::vector<std::string>{"CH2 绕组U", "80.0", "60.0", "80.0", "60.0",
                                      ChannelSummary::Texts(rows[1], 1)[5], "0.00",
                                      "2024-03-01 00:01:39"}));
  EXPECT_EQ(ChannelSummary::Headings().size(), ChannelSummary::Texts(rows[1], 1).size());
}

TEST(ChannelSummaryTest, LocalSecondsReadBackAsDateAndTime) {
  for (const LocalTime& t : {LocalTime{1970, 1, 1, 0, 0, 0, 0}, LocalTime{2024, 2, 29, 23, 59, 59, 999},
                             LocalTime{2000, 3, 1, 12, 0, 1, 0}, LocalTime{2099, 12, 31, 6, 7, 8, 0}}) {
    char want[32];
    std::snprintf(want, sizeof(want), "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    EXPECT_EQ(DateTimeText(LocalSeconds(t)), want);
  }
  EXPECT_EQ(LocalSeconds({2024, 3, 1, 0, 0, 0, 0}) - LocalSeconds({2024, 2, 28, 0, 0, 0, 0}),
            2 * 86400.0);
}

}  // namespace
}  // namespace tcs
