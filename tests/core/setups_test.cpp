// Test set-ups: their names and intervals, the readable file (round trip, and every kind of bad
// input refused with its line, the set-up left as it was), and the table of the bench's set-ups.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "channels/channel_csv.h"
#include "setups/setup_file.h"
#include "setups/setup_store.h"
#include "tests/core/store_fixture.h"

namespace tcs {
namespace {

// Builds a set-up that fills every kind of field, with names holding commas and quotes, empty and
// zero limits, several ambient channels and four company lines, so the round trip and the
// unchanged-after-refusal checks below notice any field that gets lost.
TestSetup FullSetup() {
  TestSetup s;
  s.name = "YE3-132M 温升";
  s.channels.MutableRow(1).name = "环境1";
  s.channels.MutableRow(1).ambient = true;
  // Row 17's name holds a comma and double quotes, which the CSV text must quote and escape for
  // the file to read back equal.
  s.channels.MutableRow(17).name = "轴承, \"前端\"";
  s.channels.MutableRow(17).low = -5.5;
  s.channels.MutableRow(17).high = 95.25;
  s.channels.MutableRow(64).shown = false;
  // The three rise limits cover an absent limit, a positive one and zero, so a reader that took an
  // empty cell for 0 would fail the round trip.
  s.channels.MutableRow(1).rise_limit = std::nullopt;
  s.channels.MutableRow(17).rise_limit = 80;
  s.channels.MutableRow(18).rise_limit = 0;
  s.channels.MutableRow(33).ambient = true;  // several ambient channels travel together
  s.heat_run.window_minutes = 30;
  s.heat_run.threshold_k_per_h = 0.5;
  s.heat_run.final_readings = 5;
  // Two minutes, which the file writes as 120 in its seconds field.
  s.interval_ms = 2 * 60000;
  s.company.lines = {"某电机厂", "某市, 某路 1 号", "0571-1234567", "www.example.com"};
  s.operator_name = "张三";
  s.test_device = "巡检仪 A, 64 路";
  s.unit_model = "YE3-132M-4";
  return s;
}

TEST(SetupNameTest, NamesThatCanAndCannotBeTaken) {
  // Forty is the limit and it counts characters, not bytes: the CJK name is 120 bytes of UTF-8 yet
  // accepted, while one more character of either kind is refused.
  const std::string forty(40, 'x');
  std::string forty_cjk;
  for (int i = 0; i < 40; ++i) forty_cjk += "温";
  const std::vector<std::string> good = {"YE3-132M 温升", "a", forty, forty_cjk, "方案(2) #1"};
  // An acceptable name gets an empty problem string.
  for (const std::string& name : good) EXPECT_EQ(SetupNameProblem(name), "") << name;
  // Each refused name is paired with a fragment of its message; the backslash, colon, star,
  // question mark, quote, angle brackets and bar all share the one message that lists the
  // forbidden characters.
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"", "不能为空"},
      {"a/b", "不能含 /"},
      {"a\\b", "不能含 /"},
      {"C:x", "不能含 /"},
      {"a*", "不能含 /"},
      {"a?", "不能含 /"},
      {"\"a\"", "不能含 /"},
      {"<a>", "不能含 /"},
      {"a|b", "不能含 /"},
      {"a\tb", "控制字符"},
      {"a\nb", "控制字符"},
      {"a\x7f", "控制字符"},
      {"a\xc2\x85", "控制字符"},  // U+0085, a line break of its own
      {"\xff\xfe", "UTF-8"},
      {" a", "首尾"},
      {forty + "y", "41 个字符，最多 40 个"},
      {forty_cjk + "温", "41 个字符"},
  };
  // Only the fragment has to appear, so a message may carry more, such as the count of characters
  // found.
  for (const auto& [name, reason] : bad) {
    const std::string problem = SetupNameProblem(name);
    EXPECT_NE(problem.find(reason), std::string::npos) << name << ": " << problem;
  }
}

TEST(SetupNameTest, IntervalsTheBoxCanShow) {
  // ms is the interval asked for and ok whether IntervalProblem accepts it; count and unit are
  // what IntervalForBox should give, with unit 0 for seconds and 1 for minutes as the cases show.
  struct Case {
    int ms;
    bool ok;
    int count;
    int unit;
  };
  // Whole minutes go to the minute unit, so 60000 becomes 1 minute rather than 60 s; 999000 is 999
  // s and not whole minutes, so it stays in seconds; 1000000 is 1000 s, over 999 s and not whole
  // minutes; 1037000 (61000 × 17) is neither either; 1500 is not whole seconds.
  const Case cases[] = {{0, true, 0, 0},           {1000, true, 1, 0},
                        {999000, true, 999, 0},    {60000, true, 1, 1},
                        {120000, true, 2, 1},      {999 * 60000, true, 999, 1},
                        {1000 * 1000, false, 0, 0},  {1500, false, 0, 0},
                        {-1000, false, 0, 0},        {1000 * 60000, false, 0, 0},
                        {61000 * 17, false, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(IntervalProblem(c.ms).empty(), c.ok) << c.ms;
    // Count and unit are checked only for accepted intervals; they start at -1 so a call that left
    // them unset would fail.
    if (!c.ok) continue;
    int count = -1;
    int unit = -1;
    IntervalForBox(c.ms, &count, &unit);
    EXPECT_EQ(count, c.count) << c.ms;
    EXPECT_EQ(unit, c.unit) << c.ms;
  }
}

TEST(SetupFileTest, TheFileReadsBackAsTheSameSetUp) {
  const TestSetup setup = FullSetup();
  const std::string text = SetupFileText(setup);
  // The file starts with a UTF-8 byte-order mark.
  EXPECT_EQ(text.compare(0, 3, "\xEF\xBB\xBF"), 0);
  EXPECT_NE(text.find("方案名称,YE3-132M 温升\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("测试时间间隔(s),120\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("速率窗口(min),30\r\n"), std::string::npos) << text;
  // The channel table exactly as its own CSV file holds it, after a blank line.
  const std::string channels = ChannelTableCsvText(setup.channels).substr(3);
  // The table text loses its first three bytes, its own byte-order mark, so it can appear
  // mid-file; the last channels.size() + 2 bytes must then be the blank line's CRLF followed by
  // the table.
  EXPECT_EQ(text.substr(text.size() - channels.size() - 2), "\r\n" + channels);
  // Every LF must follow a CR, so each line of the file ends in CRLF.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "LF without CR at " << i;
    }
  }

  TestSetup back;
  std::string problem;
  ASSERT_TRUE(ParseSetupFile(text, &back, &problem)) << problem;
  // Equality with the original shows no field is lost writing or reading.
  EXPECT_EQ(back, setup);

  // As a spreadsheet saves it: LF line ends, no byte-order mark, every line padded with empty
  // fields, the fields in another order.
  std::string padded = "速率窗口(min),30,,,,\n方案名称,YE3-132M 温升,,,,\n,,,,,\n";
  padded += "通道,名称,下限,上限,显示,环境\nCH2,绕组,,155,是,否\n";
  // back still holds the first parse's set-up, so the checks below also show a parse replaces
  // every field instead of merging: FullSetup's threshold 0.5 and interval of 2 minutes come back
  // as 1.0 and 1000 ms because this text leaves them out.
  ASSERT_TRUE(ParseSetupFile(padded, &back, &problem)) << problem;
  EXPECT_EQ(back.name, "YE3-132M 温升");
  EXPECT_EQ(back.heat_run.window_minutes, 30);
  EXPECT_EQ(back.heat_run.threshold_k_per_h, 1.0);  // left out: the default
  EXPECT_EQ(back.interval_ms, 1000);
  EXPECT_EQ(back.channels.Row(2).name, "绕组");
  EXPECT_EQ(back.channels.Row(2).high, 155.0);
}

TEST(SetupFileTest, BadInputIsRefusedWithItsLineAndChangesNothing) {
  const std::string bom = "\xEF\xBB\xBF";
  // The table text starts with CRLF, giving the blank line that parts the items from the channel
  // table.
  const std::string table = "\r\n通道,名称,下限,上限\r\nCH1,环境,,\r\n";
  struct Case {
    std::string text;
    std::string problem;  // the whole message, or a part of it when `part`
    bool part = false;
  };
  // Line numbers count from the first item line, the byte-order mark adding none; a repeated item
  // names both its lines, and text with no blank line or with only blank lines after the items
  // gets the same missing-table message.
  const Case cases[] = {
      {bom + "方案名称,A\r\n颜色,红\r\n" + table,
       "第 2 行：不认识的项目“颜色”（应为 方案名称, 被测产品型号, 测试时间间隔(s), "
       "速率窗口(min), 稳定阈值(K/h), 末次平均读数, 操作人员, 测试设备, 公司名称, 公司地址, "
       "公司电话, 公司网址）"},
      {bom + "方案名称,A\r\n速率窗口(min),30\r\n速率窗口(min),60\r\n" + table,
       "第 3 行“速率窗口(min)”：重复，已在第 2 行"},
      {bom + "方案名称,A\r\n方案名称,B\r\n" + table, "第 2 行“方案名称”：重复，已在第 1 行"},
      {bom + "方案名称,A\r\n速率窗口(min),0\r\n" + table,
       "第 2 行“速率窗口(min)”：速率窗口应为 1 到 1440 分钟"},
      {bom + "方案名称,A\r\n速率窗口(min),一小时\r\n" + table,
       "第 2 行“速率窗口(min)”：“一小时”不是整数"},
      {bom + "方案名称,A\r\n稳定阈值(K/h),1 K\r\n" + table, "第 2 行“稳定阈值(K/h)”：", true},
      {bom + "方案名称,A\r\n稳定阈值(K/h),0\r\n" + table,
       "第 2 行“稳定阈值(K/h)”：稳定阈值应大于 0 K/h，最多 1000 K/h"},
      {bom + "方案名称,A\r\n稳定阈值(K/h),\r\n" + table, "第 2 行“稳定阈值(K/h)”：不能为空"},
      {bom + "方案名称,A\r\n测试时间间隔(s),1.5\r\n" + table,
       "第 2 行“测试时间间隔(s)”：“1.5”不是 0 到 59940 的整数秒"},
      {bom + "方案名称,A\r\n测试时间间隔(s),1001\r\n" + table,
       "第 2 行“测试时间间隔(s)”：测试时间间隔应为 0 到 999 秒，或 1 到 999 分钟的整分钟"},
      {bom + "方案名称,A\r\n末次平均读数,0\r\n" + table,
       "第 2 行“末次平均读数”：“0”不是 1 到 100 的整数"},
      {bom + "方案名称,A/B\r\n" + table,
       "第 1 行“方案名称”：试验方案名称不能含 / \\ : * ? \" < > | 这些字符"},
      {bom + "方案名称,\r\n" + table, "第 1 行“方案名称”：试验方案名称不能为空"},
      {bom + "方案名称,A,B\r\n" + table, "第 1 行“方案名称”：多出的字段“B”"},
      {bom + "操作人员,张三\r\n" + table, "缺少“方案名称”"},
      {bom + "方案名称,A\r\n", "缺少通道表（各项之后空一行，再是通道表）"},
      {bom + "方案名称,A\r\n\r\n\r\n", "缺少通道表（各项之后空一行，再是通道表）"},
      {"", "文件是空的，不是试验方案文件"},
      {bom + "方案名称,\"A\r\n" + table, "第 1 行：引号没有闭合"},
      {bom + "方案名称,A\x01\r\n" + table, "不是文本文件，不是试验方案文件"},
      // The channel table's lines are the file's: the heading is line 4 here.
      {bom + "方案名称,A\r\n操作人员,张三\r\n" + table + "CH2,x,abc,\r\n",
       "第 6 行“下限”：“abc”不是数字"},
      {bom + "方案名称,A\r\n操作人员,张三\r\n\r\n通道,名称,颜色\r\nCH1,a,红\r\n",
       "第 4 行“颜色”：不认识的列标题（应为 通道, 名称, 下限, 上限, 温升限值, 显示, 环境）", true},
      {bom + "方案名称,A\r\n操作人员,张三\r\n" + table + "CH1,again,,\r\n",
       "第 6 行“通道”：CH1 已在第 5 行"},
      {bom + "方案名称,A\r\n" + table + "CH3,x,90,10\r\n", "第 5 行“下限”：下限 90 高于上限 10"},
      {bom + "方案名称,A\r\n" + table + "CH3,一二三四五六七八九十一二三四五六七八九十一二三四五,,\r\n",
       "第 5 行“名称”：名称有 25 个字符，最多 24 个"},
      // A rise limit is refused below 0, wherever the channel table's check finds it.
      {bom + "方案名称,A\r\n\r\n通道,名称,温升限值\r\nCH1,a,-1\r\n", "温升限值", true},
  };
  // Each case parses into a fresh full set-up and expects it unchanged after the refusal, so a
  // parse must not write into its output until the whole file passes.
  for (const Case& c : cases) {
    TestSetup setup = FullSetup();
    std::string problem;
    EXPECT_FALSE(ParseSetupFile(c.text, &setup, &problem)) << c.text;
    if (c.part) {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    } else {
      EXPECT_EQ(problem, c.problem) << c.text;
    }
    EXPECT_EQ(setup, FullSetup()) << c.text;
  }
}

// Unlike SetupStoreTest below, this fixture starts no database; the file tests use only its
// folder.
class SetupFilesTest : public StoreTest {};

TEST_F(SetupFilesTest, ExportWritesANewFileAndNeverReplacesOne) {
  const TestSetup setup = FullSetup();
  const std::string file = dir_ + "方案.csv";
  std::string error;
  ASSERT_TRUE(ExportSetupFile(setup, file, &error)) << error;
  EXPECT_EQ(ReadFile(file), SetupFileText(setup));
  // No .part file may be left beside the target, either after this export or after the refused one
  // below.
  EXPECT_EQ(ReadFile(file + ".part"), "<missing>");
  TestSetup back;
  ASSERT_TRUE(ReadSetupFile(file, &back, &error)) << error;
  EXPECT_EQ(back, setup);

  TestSetup other = setup;
  other.name = "另一个";
  // Exporting to a name that exists fails and leaves the first file's bytes as they were.
  EXPECT_FALSE(ExportSetupFile(other, file, &error));
  EXPECT_EQ(error, file + " 已存在，没有覆盖它；请换一个文件名");
  EXPECT_EQ(ReadFile(file), SetupFileText(setup));
  EXPECT_EQ(ReadFile(file + ".part"), "<missing>");

  // A missing folder on export and a missing file on read both report the not-found wording.
  EXPECT_FALSE(ExportSetupFile(setup, dir_ + "no/such/folder.csv", &error));
  EXPECT_NE(error.find("文件或文件夹不存在"), std::string::npos) << error;
  EXPECT_FALSE(ReadSetupFile(dir_ + "missing.csv", &back, &error));
  EXPECT_NE(error.find("文件或文件夹不存在"), std::string::npos) << error;

  // A bad file names itself and its line.
  std::ofstream(dir_ + "bad.csv", std::ios::binary) << "方案名称,A\r\n速率窗口(min),0\r\n";
  // This file has no byte-order mark; the error begins with the path and then gives the line as
  // ParseSetupFile reports it.
  EXPECT_FALSE(ReadSetupFile(dir_ + "bad.csv", &back, &error));
  EXPECT_EQ(error, dir_ + "bad.csv 第 2 行“速率窗口(min)”：速率窗口应为 1 到 1440 分钟");
  // back still holds the set-up from the earlier successful read, so a failed read leaves its
  // output untouched.
  EXPECT_EQ(back, setup);
}

class SetupStoreTest : public StoreTest {
 protected:
  // The base fixture's set-up runs first and the database starts after it, giving each test an
  // empty store.
  void SetUp() override {
    StoreTest::SetUp();
    StartDatabase();
  }
  // Collects names in the order ListSetups returns them, failing the test if listing fails.
  std::vector<std::string> Names() {
    std::vector<TestSetup> setups;
    std::string error;
    EXPECT_TRUE(ListSetups(db(), &setups, &error)) << error;
    std::vector<std::string> names;
    for (const TestSetup& s : setups) names.push_back(s.name);
    return names;
  }
};

TEST_F(SetupStoreTest, SaveReplaceDeleteAndList) {
  EXPECT_EQ(Names(), std::vector<std::string>{});
  TestSetup a = FullSetup();
  TestSetup b = FullSetup();
  b.name = "B 空载";
  // b has a default channel table and a zero interval, a plainer set-up stored alongside a.
  b.channels = ChannelTable();
  b.interval_ms = 0;
  std::string error;
  ASSERT_TRUE(SaveSetup(db(), b, SetupSave::kNew, &error)) << error;
  ASSERT_TRUE(SaveSetup(db(), a, SetupSave::kNew, &error)) << error;
  // The expected order fits both the save order and the name order.
  EXPECT_EQ(Names(), (std::vector<std::string>{"B 空载", "YE3-132M 温升"}));

  TestSetup loaded;
  bool found = false;
  ASSERT_TRUE(LoadSetup(db(), a.name, &loaded, &found, &error)) << error;
  EXPECT_TRUE(found);
  EXPECT_EQ(loaded, a);
  ASSERT_TRUE(LoadSetup(db(), b.name, &loaded, &found, &error)) << error;
  EXPECT_EQ(loaded, b);

  // A name taken is refused for a new one, and the stored set-up stays.
  TestSetup a2 = a;
  a2.operator_name = "李四";
  // kNew refuses a taken name and the stored row keeps a's operator; kReplace then overwrites it
  // and the count stays at two.
  EXPECT_FALSE(SaveSetup(db(), a2, SetupSave::kNew, &error));
  EXPECT_EQ(error, "本机已有名为“YE3-132M 温升”的试验方案，没有改变它");
  ASSERT_TRUE(LoadSetup(db(), a.name, &loaded, &found, &error));
  EXPECT_EQ(loaded, a);
  ASSERT_TRUE(SaveSetup(db(), a2, SetupSave::kReplace, &error)) << error;
  ASSERT_TRUE(LoadSetup(db(), a.name, &loaded, &found, &error));
  EXPECT_EQ(loaded, a2);
  EXPECT_EQ(Names().size(), 2u);

  // Set-ups that fail their checks are not stored.
  TestSetup bad = a;
  bad.name = "坏";
  bad.heat_run.window_minutes = 0;
  // Set-ups are checked before storing; the message is the file reader's for this field without
  // the line prefix.
  EXPECT_FALSE(SaveSetup(db(), bad, SetupSave::kNew, &error));
  EXPECT_EQ(error, "速率窗口应为 1 到 1440 分钟");
  bad = a;
  bad.name = "坏";
  // A negative rise limit is refused with a message naming the channel as CH5.
  bad.channels.MutableRow(5).rise_limit = -0.5;
  EXPECT_FALSE(SaveSetup(db(), bad, SetupSave::kNew, &error));
  EXPECT_NE(error.find("CH5 温升限值"), std::string::npos) << error;
  bad = a;
  bad.name = "a:b";
  // Even kReplace refuses a name with a colon, which the name check rejects.
  EXPECT_FALSE(SaveSetup(db(), bad, SetupSave::kReplace, &error));
  bad = a;
  bad.name = "坏";
  // Text fields such as the operator also refuse line breaks.
  bad.operator_name = "张\n三";
  EXPECT_FALSE(SaveSetup(db(), bad, SetupSave::kNew, &error));
  EXPECT_EQ(error, "操作人员：不能含换行或控制字符");
  // None of the four refused saves added a row.
  EXPECT_EQ(Names().size(), 2u);

  ASSERT_TRUE(DeleteSetup(db(), b.name, &error)) << error;
  EXPECT_EQ(Names(), std::vector<std::string>{"YE3-132M 温升"});
  // Deleting a name that is gone fails with its own message.
  EXPECT_FALSE(DeleteSetup(db(), b.name, &error));
  EXPECT_EQ(error, "没有名为“B 空载”的试验方案");
  // A missing name gives false with found false, while the damaged row below gives false with
  // found true, so found tells a missing set-up from a damaged one.
  EXPECT_FALSE(LoadSetup(db(), b.name, &loaded, &found, &error));
  EXPECT_FALSE(found);
  EXPECT_EQ(Names(), std::vector<std::string>{"YE3-132M 温升"});
}

TEST_F(SetupStoreTest, ADamagedRowIsSaidWithItsName) {
  std::string error;
  ASSERT_TRUE(SaveSetup(db(), FullSetup(), SetupSave::kNew, &error)) << error;
  TestSetup good = FullSetup();
  good.name = "Z 完好";
  ASSERT_TRUE(SaveSetup(db(), good, SetupSave::kNew, &error)) << error;
  // The raw UPDATE skips SaveSetup's checks, leaving a stored row that fails them when read.
  db().Exec("UPDATE test_setup SET window_minutes = 0 WHERE name = 'YE3-132M 温升'");
  std::vector<TestSetup> setups;
  // ListSetups reports the damaged row by name yet still fills setups with the rows that pass.
  EXPECT_FALSE(ListSetups(db(), &setups, &error));
  EXPECT_EQ(error, "试验方案“YE3-132M 温升”已损坏：速率窗口应为 1 到 1440 分钟");
  // The others are still listed, and every name, to delete the damaged one.
  ASSERT_EQ(setups.size(), 1u);
  EXPECT_EQ(setups[0], good);
  std::vector<std::string> names;
  // ListSetupNames lists names without checking the rows, so a damaged set-up can still be found
  // and deleted.
  ASSERT_TRUE(ListSetupNames(db(), &names, &error)) << error;
  EXPECT_EQ(names, (std::vector<std::string>{"YE3-132M 温升", "Z 完好"}));
  ASSERT_TRUE(DeleteSetup(db(), "YE3-132M 温升", &error)) << error;
  ASSERT_TRUE(SaveSetup(db(), FullSetup(), SetupSave::kNew, &error)) << error;
  // A channels value that is not a channel table makes LoadSetup fail with found true and a
  // message naming the channel table.
  db().Exec("UPDATE test_setup SET channels = 'x' WHERE name = 'YE3-132M 温升'");
  TestSetup loaded;
  bool found = false;
  EXPECT_FALSE(LoadSetup(db(), "YE3-132M 温升", &loaded, &found, &error));
  EXPECT_TRUE(found);
  EXPECT_NE(error.find("已损坏：通道表"), std::string::npos) << error;
}

}  // namespace
}  // namespace tcs
