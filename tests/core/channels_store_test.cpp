// The channel table, the settings and the alarm lines in the database: made at start-up, saved
// and read back, and a damaged table read as unnamed channels without limits with one reason.
#include <string>
#include <vector>

#include "acquisition/program_tables.h"
#include "archive/archive_channels.h"
#include "channels/channel_store.h"
#include "tests/core/store_fixture.h"

namespace tcs {
namespace {

class ChannelStoreTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    StartDatabase();
  }
  // Runs the SQL on a connection of its own to the database file rather than through db(), so
  // tables can be dropped, rebuilt or damaged directly, without going through the store functions
  // under test.
  static void Exec(const std::string& sql) {
    Database db(DatabaseFileIn(AppDir()), Database::Use::kOperation);
    db.Exec(sql);
  }
};

TEST_F(ChannelStoreTest, SavedTableReadsBackAndAFreshOneIsTheDefault) {
  // Seeded with a non-empty value, so the check that it becomes "" proves LoadChannelTable clears
  // the reason rather than leaving it untouched.
  std::string problem = "x";
  EXPECT_EQ(LoadChannelTable(db(), &problem), ChannelTable());
  EXPECT_EQ(problem, "");

  ChannelTable table;
  // The single quote must survive the save and load unchanged rather than break or alter the
  // stored text.
  table.MutableRow(1).name = "环境'温度";  // a quote in the text
  table.MutableRow(1).ambient = true;
  table.MutableRow(17).name = "轴承";
  table.MutableRow(17).low = -0.1;
  table.MutableRow(17).high = 85.5;
  table.MutableRow(17).rise_limit = 60;
  // A rise limit of 0 is a real limit and is stored as 0, not NULL; that is why 62 rows have a
  // NULL rise_limit: all 64 channels except CH17 and CH18.
  table.MutableRow(18).rise_limit = 0;
  table.MutableRow(33).ambient = true;  // several ambient channels
  table.MutableRow(40).shown = false;
  std::string error;
  ASSERT_TRUE(SaveChannelTable(db(), table, &error)) << error;
  EXPECT_EQ(LoadChannelTable(db(), &problem), table);
  EXPECT_EQ(problem, "");
  // Scalar gives the value as text; the REAL column turns the integer 60 into "60.0".
  EXPECT_EQ(Scalar("SELECT rise_limit FROM channel_setting WHERE channel = 17"), "60.0");
  EXPECT_EQ(Scalar("SELECT count(*) FROM channel_setting WHERE rise_limit IS NULL"), "62");

  // A table that fails the checks is not saved: what was stored stays.
  ChannelTable bad = table;
  // Low above high fails the checks; the error names the channel and the field and quotes both
  // numbers, and nothing is written.
  bad.MutableRow(5).low = 10;
  bad.MutableRow(5).high = 5;
  EXPECT_FALSE(SaveChannelTable(db(), bad, &error));
  EXPECT_EQ(error, "CH5 下限：下限 10 高于上限 5");
  EXPECT_EQ(LoadChannelTable(db(), &problem), table);
  bad = table;
  bad.MutableRow(6).rise_limit = -1;
  EXPECT_FALSE(SaveChannelTable(db(), bad, &error));
  EXPECT_EQ(error, "CH6 温升限值：不能小于 0（填的是 -1）");
  EXPECT_EQ(LoadChannelTable(db(), &problem), table);
}

// A database of the program before rise limits: channel_setting and archived_channel as it made
// them, with rows. Started by this program, both keep their rows, gain the column, and take and
// give back rise limits; a second start changes nothing.
TEST_F(ChannelStoreTest, TablesOfAnEarlierProgramKeepTheirRowsAndGainRiseLimits) {
  // Both tables are dropped and rebuilt in the earlier layout, without rise_limit and with rows,
  // before the database is started again.
  Exec("DROP TABLE channel_setting");
  Exec("DROP TABLE archived_channel");
  Exec("CREATE TABLE channel_setting (channel INTEGER PRIMARY KEY, name TEXT NOT NULL DEFAULT '', "
       "low REAL, high REAL, shown INTEGER NOT NULL DEFAULT 1, ambient INTEGER NOT NULL DEFAULT 0)");
  Exec("INSERT INTO channel_setting(channel, name, low, high, shown, ambient) VALUES "
       "(1, '环境', NULL, NULL, 1, 1), (17, '轴承', -5, 95.5, 1, 0), (40, '', NULL, NULL, 0, 0)");
  Exec("CREATE TABLE archived_channel (test_id INTEGER NOT NULL, channel INTEGER NOT NULL, "
       "name TEXT NOT NULL DEFAULT '', low REAL, high REAL, shown INTEGER NOT NULL DEFAULT 1, "
       "ambient INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (test_id, channel)) WITHOUT ROWID");
  Exec("INSERT INTO archived_channel(test_id, channel, name, low, high, shown, ambient) VALUES "
       "(5, 2, '绕组', NULL, 130, 1, 0), (5, 3, '环境', NULL, NULL, 1, 1)");
  // What the earlier rows must read as: the same names, limits and flags, with no rise limit on
  // any channel.
  ChannelTable old;
  old.MutableRow(1).name = "环境";
  old.MutableRow(1).ambient = true;
  old.MutableRow(17).name = "轴承";
  old.MutableRow(17).low = -5;
  old.MutableRow(17).high = 95.5;
  old.MutableRow(40).shown = false;
  ChannelTable old_archived;
  old_archived.MutableRow(2).name = "绕组";
  old_archived.MutableRow(2).high = 130;
  old_archived.MutableRow(3).name = "环境";
  old_archived.MutableRow(3).ambient = true;

  // Two starts: the first must add the column and keep the rows; the second must find the upgraded
  // tables and leave them as they are.
  for (int start = 0; start < 2; ++start) {
    // db() is closed so that StartDatabase opens the file again and runs its start-up against the
    // earlier tables.
    db().Close();
    StartDatabase();
    ASSERT_TRUE(archive_.Usable()) << archive_.Problem();
    std::string problem;
    EXPECT_EQ(LoadChannelTable(db(), &problem), old) << start;
    EXPECT_EQ(problem, "");
    ChannelTable kept;
    bool found = false;
    std::string error;
    ASSERT_TRUE(LoadArchivedChannels(archive_, db(), 5, &kept, &found, &error)) << error;
    EXPECT_TRUE(found);
    EXPECT_EQ(kept, old_archived) << start;
  }
  // Exactly one rise_limit column after both starts, so the second start did not add it again.
  EXPECT_EQ(Scalar("SELECT count(*) FROM pragma_table_info('channel_setting') "
                   "WHERE name = 'rise_limit'"),
            "1");

  ChannelTable limited = old;
  limited.MutableRow(17).rise_limit = 65.5;
  std::string error;
  ASSERT_TRUE(SaveChannelTable(db(), limited, &error)) << error;
  std::string problem;
  EXPECT_EQ(LoadChannelTable(db(), &problem), limited);
  // Keeping the limited table under test 6 checks that the new column is written and read in
  // archived_channel, while test 5's earlier rows still read back without rise limits.
  ASSERT_TRUE(ExecSql(db(), KeepChannelsStatement(6, limited)));
  ChannelTable kept;
  bool found = false;
  ASSERT_TRUE(LoadArchivedChannels(archive_, db(), 6, &kept, &found, &error)) << error;
  EXPECT_EQ(kept, limited);
  ASSERT_TRUE(LoadArchivedChannels(archive_, db(), 5, &kept, &found, &error)) << error;
  EXPECT_EQ(kept, old_archived);
}

TEST_F(ChannelStoreTest, DamagedTableGivesDefaultsAndOneReason) {
  ChannelTable table;
  table.MutableRow(3).name = "绕组";
  table.MutableRow(3).high = 100;
  std::string error;
  ASSERT_TRUE(SaveChannelTable(db(), table, &error)) << error;
  struct Case {
    std::string damage;
    std::string reason;
  };
  // Each damage touches only CH3 or the table's shape. Moving CH64 to 99 gives a channel number
  // outside the table, and dropping a column or the table gives the database's own error text as
  // the reason.
  const Case cases[] = {
      {"UPDATE channel_setting SET low = 'abc' WHERE channel = 3", "CH3 下限：“abc”不是数字"},
      {"UPDATE channel_setting SET low = 200 WHERE channel = 3", "CH3 下限：下限 200 高于上限 100"},
      {"UPDATE channel_setting SET name = 'a' || char(10) || 'b' WHERE channel = 3",
       "CH3 名称：名称不能含换行"},
      {"UPDATE channel_setting SET rise_limit = -3 WHERE channel = 3",
       "CH3 温升限值：不能小于 0（填的是 -3）"},
      {"UPDATE channel_setting SET rise_limit = 'hot' WHERE channel = 3",
       "CH3 温升限值：“hot”不是数字"},
      {"UPDATE channel_setting SET channel = 99 WHERE channel = 64", "通道号“99”无效"},
      {"ALTER TABLE channel_setting DROP COLUMN ambient", "no such column: ambient"},
      {"DROP TABLE channel_setting", "no such table: channel_setting"},
  };
  // Each case starts from a freshly made table holding the good CH3 settings, so one case's damage
  // cannot carry over into the next.
  for (const Case& c : cases) {
    Exec("DROP TABLE IF EXISTS channel_setting");
    db().Close();
    CreateTables(db());
    ASSERT_TRUE(SaveChannelTable(db(), table, &error)) << error;
    Exec(c.damage);
    std::string problem;
    EXPECT_EQ(LoadChannelTable(db(), &problem), ChannelTable()) << c.damage;
    // rfind at position 0 is a starts-with test: every damaged load begins with the same notice
    // and then contains that case's reason.
    EXPECT_EQ(problem.rfind("通道设置已损坏，各通道暂按未命名、无上下限显示：", 0), 0u) << problem;
    EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
  }
}

TEST_F(ChannelStoreTest, SettingsDefaultSaveAndDamage) {
  std::string problem;
  EXPECT_EQ(LoadHeatRunSettings(db(), &problem), HeatRunSettings());
  // Defaults: a 60-minute window, 1 K/h, no beep and 3 final readings.
  EXPECT_EQ(HeatRunSettings().window_minutes, 60);
  EXPECT_EQ(HeatRunSettings().threshold_k_per_h, 1.0);
  EXPECT_FALSE(HeatRunSettings().beep);
  EXPECT_EQ(HeatRunSettings().final_readings, 3);
  HeatRunSettings s;
  s.window_minutes = 30;
  s.threshold_k_per_h = 0.5;
  s.beep = true;
  s.final_readings = 100;
  std::string error;
  ASSERT_TRUE(SaveHeatRunSettings(db(), s, &error)) << error;
  EXPECT_EQ(LoadHeatRunSettings(db(), &problem), s);
  EXPECT_EQ(problem, "");
  // Settings out of range are refused, and what was stored stays.
  struct Refused {
    int window_minutes;
    int final_readings;
    std::string error;
  };
  // Allowed ranges are 1 to 1440 minutes for the window and 1 to 100 final readings. Each refused
  // save must leave s as the stored settings.
  const Refused refused[] = {
      {0, 3, "速率窗口应为 1 到 1440 分钟"},
      {1441, 3, "速率窗口应为 1 到 1440 分钟"},
      {30, 0, "末次平均读数应为 1 到 100 个"},
      {30, 101, "末次平均读数应为 1 到 100 个"},
      {30, -3, "末次平均读数应为 1 到 100 个"},
  };
  for (const Refused& r : refused) {
    HeatRunSettings bad = s;
    bad.window_minutes = r.window_minutes;
    bad.final_readings = r.final_readings;
    EXPECT_FALSE(SaveHeatRunSettings(db(), bad, &error));
    EXPECT_EQ(error, r.error);
    EXPECT_EQ(LoadHeatRunSettings(db(), &problem), s);
  }
  // Settings stored by the program before the count of final readings: the default count.
  Exec("DELETE FROM channel_option WHERE name = 'final_readings'");
  // With the final_readings row gone, loading gives the stored settings with the default count of
  // 3 and reports no problem.
  HeatRunSettings earlier = s;
  earlier.final_readings = 3;
  EXPECT_EQ(LoadHeatRunSettings(db(), &problem), earlier);
  EXPECT_EQ(problem, "");
  // One out-of-range stored value makes the whole settings fall back to the defaults, not only
  // that field, with the reason appended to the notice.
  Exec("INSERT INTO channel_option(name, value) VALUES ('final_readings', '1000')");
  EXPECT_EQ(LoadHeatRunSettings(db(), &problem), HeatRunSettings());
  EXPECT_EQ(problem, "稳定判定设置已损坏，按默认值：末次平均读数应为 1 到 100 个");
  Exec("DELETE FROM channel_option WHERE name = 'final_readings'");
  // An unreadable threshold is damage too; the message gives the threshold's range, above 0 and at
  // most 1000 K/h.
  Exec("UPDATE channel_option SET value = 'x' WHERE name = 'stable_threshold_k_per_h'");
  EXPECT_EQ(LoadHeatRunSettings(db(), &problem), HeatRunSettings());
  EXPECT_EQ(problem, "稳定判定设置已损坏，按默认值：稳定阈值应大于 0 K/h，最多 1000 K/h");
}

TEST_F(ChannelStoreTest, AlarmLinesOfTheCurrentTestAreKeptInOrder) {
  const std::vector<AlarmEvent> first = {
      {"2024-03-05 09:00:01", 3, "O'Brien 轴承", 100.5, 100, AlarmEvent::kAboveHigh},
      {"2024-03-05 09:00:01", 9, "", -3.25, -3, AlarmEvent::kBelowLow}};
  const std::vector<AlarmEvent> second = {
      {"2024-03-05 09:00:07", 3, "O'Brien 轴承", 99, 100, AlarmEvent::kRecovered}};
  // Storing an empty list is accepted and adds nothing.
  ASSERT_NO_THROW(StoreAlarmEvents(db(), first));
  ASSERT_NO_THROW(StoreAlarmEvents(db(), second));
  ASSERT_NO_THROW(StoreAlarmEvents(db(), {}));
  // An archived test's lines (moved there by the archive) are not the current test's.
  ASSERT_TRUE(ExecSql(db(), "UPDATE alarm_event SET test_id = 7 WHERE channel = 9"));
  std::vector<AlarmEvent> events;
  std::string error;
  ASSERT_TRUE(LoadAlarmEvents(db(), 0, &events, &error)) << error;
  // The current lines come back in the order they were stored, across the two calls.
  EXPECT_EQ(events, (std::vector<AlarmEvent>{first[0], second[0]}));
  ASSERT_TRUE(LoadAlarmEvents(db(), 7, &events, &error)) << error;
  EXPECT_EQ(events, (std::vector<AlarmEvent>{first[1]}));
  // Clearing removes only the current test's lines; test 7's line stays, so one row is left.
  ASSERT_NO_THROW(ClearCurrentAlarmEvents(db()));
  ASSERT_TRUE(LoadAlarmEvents(db(), 0, &events, &error));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(Scalar("SELECT count(*) FROM alarm_event"), "1");
}

}  // namespace
}  // namespace tcs
