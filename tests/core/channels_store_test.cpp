// The channel table, the settings and the alarm lines in the database: made at start-up, saved
// and read back, and a damaged table read as unnamed channels without limits with one reason.
#include <string>
#include <vector>

#include "acquisition/program_tables.h"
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
  static void Exec(const std::string& sql) {
    Database db(DatabaseFileIn(AppDir()), Database::Use::kOperation);
    db.Exec(sql);
  }
};

TEST_F(ChannelStoreTest, SavedTableReadsBackAndAFreshOneIsTheDefault) {
  std::string problem = "x";
  EXPECT_EQ(LoadChannelTable(db(), &problem), ChannelTable());
  EXPECT_EQ(problem, "");

  ChannelTable table;
  table.MutableRow(1).name = "环境'温度";  // a quote in the text
  table.MutableRow(1).ambient = true;
  table.MutableRow(17).name = "轴承";
  table.MutableRow(17).low = -0.1;
  table.MutableRow(17).high = 85.5;
  table.MutableRow(40).shown = false;
  std::string error;
  ASSERT_TRUE(SaveChannelTable(db(), table, &error)) << error;
  EXPECT_EQ(LoadChannelTable(db(), &problem), table);
  EXPECT_EQ(problem, "");

  // A table that fails the checks is not saved: what was stored stays.
  ChannelTable bad = table;
  bad.MutableRow(5).low = 10;
  bad.MutableRow(5).high = 5;
  EXPECT_FALSE(SaveChannelTable(db(), bad, &error));
  EXPECT_EQ(error, "CH5 下限：下限 10 高于上限 5");
  EXPECT_EQ(LoadChannelTable(db(), &problem), table);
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
  const Case cases[] = {
      {"UPDATE channel_setting SET low = 'abc' WHERE channel = 3", "CH3 下限：“abc”不是数字"},
      {"UPDATE channel_setting SET low = 200 WHERE channel = 3", "CH3 下限：下限 200 高于上限 100"},
      {"UPDATE channel_setting SET name = 'a' || char(10) || 'b' WHERE channel = 3",
       "CH3 名称：名称不能含换行"},
      {"UPDATE channel_setting SET ambient = 1 WHERE channel IN (3, 4)",
       "CH4 环境：只能有一个环境通道（CH3 已是）"},
      {"UPDATE channel_setting SET channel = 99 WHERE channel = 64", "通道号“99”无效"},
      {"ALTER TABLE channel_setting DROP COLUMN ambient", "no such column: ambient"},
      {"DROP TABLE channel_setting", "no such table: channel_setting"},
  };
  for (const Case& c : cases) {
    Exec("DROP TABLE IF EXISTS channel_setting");
    db().Close();
    CreateTables(db());
    ASSERT_TRUE(SaveChannelTable(db(), table, &error)) << error;
    Exec(c.damage);
    std::string problem;
    EXPECT_EQ(LoadChannelTable(db(), &problem), ChannelTable()) << c.damage;
    EXPECT_EQ(problem.rfind("通道设置已损坏，各通道暂按未命名、无上下限显示：", 0), 0u) << problem;
    EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
  }
}

TEST_F(ChannelStoreTest, SettingsDefaultSaveAndDamage) {
  std::string problem;
  EXPECT_EQ(LoadHeatRunSettings(db(), &problem), HeatRunSettings());
  EXPECT_EQ(HeatRunSettings().window_minutes, 60);
  EXPECT_EQ(HeatRunSettings().threshold_k_per_h, 1.0);
  EXPECT_FALSE(HeatRunSettings().beep);
  HeatRunSettings s;
  s.window_minutes = 30;
  s.threshold_k_per_h = 0.5;
  s.beep = true;
  std::string error;
  ASSERT_TRUE(SaveHeatRunSettings(db(), s, &error)) << error;
  EXPECT_EQ(LoadHeatRunSettings(db(), &problem), s);
  EXPECT_EQ(problem, "");
  s.window_minutes = 0;
  EXPECT_FALSE(SaveHeatRunSettings(db(), s, &error));
  EXPECT_EQ(error, "速率窗口应为 1 到 1440 分钟");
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
  ASSERT_NO_THROW(StoreAlarmEvents(db(), first));
  ASSERT_NO_THROW(StoreAlarmEvents(db(), second));
  ASSERT_NO_THROW(StoreAlarmEvents(db(), {}));
  // An archived test's lines (moved there by the archive) are not the current test's.
  ASSERT_TRUE(ExecSql(db(), "UPDATE alarm_event SET test_id = 7 WHERE channel = 9"));
  std::vector<AlarmEvent> events;
  std::string error;
  ASSERT_TRUE(LoadAlarmEvents(db(), 0, &events, &error)) << error;
  EXPECT_EQ(events, (std::vector<AlarmEvent>{first[0], second[0]}));
  ASSERT_TRUE(LoadAlarmEvents(db(), 7, &events, &error)) << error;
  EXPECT_EQ(events, (std::vector<AlarmEvent>{first[1]}));
  ASSERT_NO_THROW(ClearCurrentAlarmEvents(db()));
  ASSERT_TRUE(LoadAlarmEvents(db(), 0, &events, &error));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(Scalar("SELECT count(*) FROM alarm_event"), "1");
}

}  // namespace
}  // namespace tcs
