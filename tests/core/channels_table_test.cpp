// The channel table: checks of names and limits, the display name, the CSV file both ways and
// the paste of a spreadsheet column.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "channels/channel_csv.h"
#include "channels/channel_paste.h"
#include "channels/channel_table.h"

namespace tcs {
namespace {

// The UTF-8 byte-order mark that exported CSV text starts with; the export test checks the first
// three bytes against it, then strips them to show a file without it still reads.
const std::string kBom = "\xEF\xBB\xBF";

// Length counts characters, not bytes: 24 copies of a three-byte character (72 bytes) pass while
// 25 one-byte characters fail. Line breaks, including U+2028, get their own message apart from
// other control characters such as a tab.
TEST(ChannelNameTest, NamesAreCheckedByCharactersNotBytes) {
  struct Case {
    std::string name;
    std::string problem;  // "" when accepted
  };
  // Built once by a lambda so the 24-character name serves both alone and, with one more character
  // appended, as the 25-character case.
  const std::string chinese24 = [] {
    std::string s;
    for (int i = 0; i < 24; ++i) s += "轴";
    return s;
  }();
  const Case cases[] = {
      {"", ""},
      {"轴承", ""},
      {chinese24, ""},  // 72 bytes, 24 characters
      {chinese24 + "a", "名称有 25 个字符，最多 24 个"},
      {std::string(24, 'x'), ""},
      {std::string(25, 'x'), "名称有 25 个字符，最多 24 个"},
      {"U相\n绕组", "名称不能含换行"},
      {"U相\r", "名称不能含换行"},
      {"a\xE2\x80\xA8" "b", "名称不能含换行"},  // U+2028
      {"a\tb", "名称不能含控制字符"},
      {"\xD6\xE1\xB3\xD0", "名称不是有效的 UTF-8 文本"},  // code page 936 bytes
      {"a\xE8\xBD", "名称不是有效的 UTF-8 文本"},         // cut-off character
      {"\xC0\xAF", "名称不是有效的 UTF-8 文本"},          // overlong
      {"绕组 U, \"外壳\"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NameProblem(c.name), c.problem) << c.name;
}

TEST(ChannelLimitTest, LimitsAreDecimalNumbersOrEmpty) {
  struct Case {
    std::string text;
    bool ok;
    std::optional<double> value;
  };
  // Accepted texts are decimal or exponent numbers with an optional sign and surrounding blanks,
  // and blank text means no limit. Refused texts include decimal commas, hex, inf, nan, a doubled
  // sign, a trailing unit and 1e999, which overflows a double.
  const Case cases[] = {
      {"", true, std::nullopt},     {"  ", true, std::nullopt}, {"120", true, 120.0},
      {" -5.5 ", true, -5.5},       {"+3", true, 3.0},          {"1e2", true, 100.0},
      {"0.1", true, 0.1},           {"-0", true, 0.0},          {"abc", false, {}},
      {"12,5", false, {}},          {"1.2.3", false, {}},       {"inf", false, {}},
      {"nan", false, {}},           {"1e999", false, {}},       {"0x10", false, {}},
      {"++1", false, {}},           {"5℃", false, {}},
  };
  for (const Case& c : cases) {
    // The limit starts at 7 so an accepted blank text is seen to reset it to none rather than
    // leave it untouched.
    std::optional<double> limit = 7.0;
    std::string reason;
    EXPECT_EQ(ParseLimit(c.text, &limit, &reason), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(limit, c.value) << c.text;
    } else {
      // Only this substring is checked, since the reason may carry the offending text around it.
      EXPECT_NE(reason.find("不是数字"), std::string::npos) << c.text;
    }
  }
  // Written the shortest way that reads back the same.
  EXPECT_EQ(FormatLimit(0.1), "0.1");
  // 120.0 prints with no trailing ".0", and 0.1 as "0.1" rather than its full binary expansion.
  EXPECT_EQ(FormatLimit(120.0), "120");
  EXPECT_EQ(FormatLimit(-5.25), "-5.25");
  EXPECT_EQ(FormatLimit(std::nullopt), "");
}

TEST(ChannelTableTest, CheckFindsTheFirstBadRow) {
  ChannelTable table;
  // Check gives an empty optional for a table without problems, otherwise the first ChannelProblem
  // found.
  EXPECT_FALSE(table.Check());
  table.MutableRow(3).low = 50;
  // Equal limits pass; only a low limit strictly above the high one is refused.
  table.MutableRow(3).high = 50;  // equal limits: only 50 itself is normal
  EXPECT_FALSE(table.Check());

  ChannelTable low_above = table;
  low_above.MutableRow(5).low = 100.5;
  low_above.MutableRow(5).high = 100;
  ASSERT_TRUE(low_above.Check());
  // The text joins the channel, the field's label and the reason, with both limits printed in
  // their short form.
  EXPECT_EQ(low_above.Check()->Text(), "CH5 下限：下限 100.5 高于上限 100");

  // Any number of ambient channels: their average is the ambient.
  ChannelTable three_ambient = table;
  // Ambient channels spread across the range are accepted whatever their count.
  for (int c : {2, 9, 40}) three_ambient.MutableRow(c).ambient = true;
  EXPECT_FALSE(three_ambient.Check());

  // A rise limit may be 0 or more, and none; below 0 or not a finite number it is refused.
  struct RiseCase {
    double limit;
    std::string problem;  // "" when accepted
  };
  // -1e300 shows the message echoes the value in exponent form. Infinity and NaN get a different
  // message from the below-zero one, and every refusal is reported against the rise-limit field.
  const RiseCase rise_cases[] = {
      {0, ""},
      {80, ""},
      {0.125, ""},
      {-0.5, "CH9 温升限值：不能小于 0（填的是 -0.5）"},
      {-1e300, "CH9 温升限值：不能小于 0（填的是 -1e+300）"},
      {std::numeric_limits<double>::infinity(), "CH9 温升限值：不是有限的数"},
      {std::numeric_limits<double>::quiet_NaN(), "CH9 温升限值：不是有限的数"},
  };
  // Each case copies the base table so one bad limit does not carry into the next case.
  for (const RiseCase& c : rise_cases) {
    ChannelTable rise = table;
    rise.MutableRow(9).rise_limit = c.limit;
    const std::optional<ChannelProblem> problem = rise.Check();
    EXPECT_EQ(problem ? problem->Text() : "", c.problem) << c.limit;
    if (problem) {
      EXPECT_EQ(problem->field, ChannelField::kRiseLimit);
    }
  }

  ChannelTable long_name = table;
  // Channel 64, the last one, is reached too, so Check covers the whole range.
  long_name.MutableRow(64).name = std::string(25, 'n');
  ASSERT_TRUE(long_name.Check());
  EXPECT_EQ(long_name.Check()->channel, 64);
  EXPECT_EQ(long_name.Check()->field, ChannelField::kName);
}

TEST(ChannelTableTest, DisplayNameIsTheChannelAloneWithoutAName) {
  ChannelTable table;
  table.MutableRow(17).name = "轴承";
  EXPECT_EQ(table.DisplayName(17), "CH17 轴承");
  EXPECT_EQ(table.DisplayName(18), "CH18");
  EXPECT_EQ(table.AmbientChannels(), std::vector<int>{});
  table.MutableRow(64).ambient = true;
  table.MutableRow(5).ambient = true;
  // Channels come back in ascending order, whatever order they were marked in.
  EXPECT_EQ(table.AmbientChannels(), (std::vector<int>{5, 64}));
  // Out of range: a default row, nothing written into the table.
  table.MutableRow(65).name = "x";
  EXPECT_EQ(table.Row(65).name, "");
  // Equal to a table built from only the three in-range changes, which proves the write to 65
  // changed nothing.
  EXPECT_EQ(table, [] {
    ChannelTable t;
    t.MutableRow(17).name = "轴承";
    t.MutableRow(64).ambient = true;
    t.MutableRow(5).ambient = true;
    return t;
  }());
}

// Covers each kind of cell: a name that needs CSV quoting, one-sided and two-sided limits, a zero
// rise limit, a hidden channel, two ambient channels and the last channel.
ChannelTable SampleTable() {
  ChannelTable table;
  table.MutableRow(1).name = "环境";
  table.MutableRow(1).ambient = true;
  table.MutableRow(2).name = "绕组 U, \"A\"";  // comma and quotes: a quoted field
  table.MutableRow(2).high = 130;
  table.MutableRow(2).rise_limit = 80;
  table.MutableRow(3).name = "轴承";
  table.MutableRow(3).low = -10.5;
  table.MutableRow(3).high = 95.25;
  table.MutableRow(3).rise_limit = 0;
  table.MutableRow(4).shown = false;
  table.MutableRow(33).ambient = true;  // a second ambient channel
  table.MutableRow(64).low = 0.1;
  table.MutableRow(64).rise_limit = 62.5;
  return table;
}

TEST(ChannelCsvTest, ExportedTextReadsBackAsTheSameTable) {
  const ChannelTable table = SampleTable();
  const std::string text = ChannelTableCsvText(table);
  ASSERT_EQ(text.compare(0, 3, kBom), 0);
  EXPECT_EQ(text.substr(3, text.find("\r\n") - 3), "通道,名称,下限,上限,温升限值,显示,环境");
  // Embedded quotes are doubled and the whole field is quoted; an absent limit is an empty field.
  EXPECT_NE(text.find("\r\nCH2,\"绕组 U, \"\"A\"\"\",,130,80,是,否\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nCH3,轴承,-10.5,95.25,0,是,否\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nCH4,,,,,否,否\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nCH33,,,,,是,是\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nCH64,,0.1,,62.5,是,否\r\n"), std::string::npos);
  // After the CH64 row the only newline is the final one, so nothing trails the last channel.
  EXPECT_EQ(text.find("\n", text.rfind("CH64")), text.size() - 1);  // one line per channel

  ChannelTable back;
  ChannelProblem problem;
  ASSERT_TRUE(ParseChannelTableCsv(text, &back, &problem)) << problem.Text();
  EXPECT_EQ(back, table);
  // Without the byte-order mark and with LF line ends, as an editor may save it.
  std::string plain = text.substr(3);
  // Drops the carriage return of each CRLF pair, leaving LF line ends.
  for (size_t at; (at = plain.find("\r\n")) != std::string::npos;) plain.erase(at, 1);
  ChannelTable back2;
  ASSERT_TRUE(ParseChannelTableCsv(plain, &back2, &problem)) << problem.Text();
  EXPECT_EQ(back2, table);
}

// A file written before the rise limits (its columns and texts exactly as that program wrote
// them) still reads: its channels have no rise limit, and several 环境 marks are taken.
TEST(ChannelCsvTest, FileWithoutTheRiseLimitColumnStillReads) {
  const std::string old_file = kBom +
                               "通道,名称,下限,上限,显示,环境\r\n"
                               "CH1,环境,,,是,是\r\n"
                               "CH2,\"绕组 U, \"\"A\"\"\",,130,是,否\r\n"
                               "CH3,轴承,-10.5,95.25,是,否\r\n"
                               "CH4,,,,否,否\r\n"
                               "CH33,,,,是,是\r\n"
                               "CH64,,0.1,,是,否\r\n";
  // Every rise limit is cleared, because a file without that column leaves channels with none.
  ChannelTable expected = SampleTable();
  for (int c = 1; c <= kChannelCount; ++c) expected.MutableRow(c).rise_limit.reset();
  // Starting from the sample, whose rise limits are set, shows that reading replaces the table
  // rather than merging into it.
  ChannelTable table = SampleTable();
  ChannelProblem problem;
  ASSERT_TRUE(ParseChannelTableCsv(old_file, &table, &problem)) << problem.Text();
  EXPECT_EQ(table, expected);
  EXPECT_EQ(table.AmbientChannels(), (std::vector<int>{1, 33}));
}

TEST(ChannelCsvTest, ShortFileSetsItsChannelsAndDefaultsTheRest) {
  ChannelTable table = SampleTable();
  ChannelProblem problem;
  // Any order, blanks around, an empty trailing column (as spreadsheets may write).
  const std::string text = "名称 , 通道,\r\n\r\n轴承,ch17,\r\n,  5 ,x\r\n";
  ASSERT_TRUE(ParseChannelTableCsv(text, &table, &problem)) << problem.Text();
  // Channels absent from the file get default rows, so every SampleTable setting is gone.
  ChannelTable expected;
  expected.MutableRow(17).name = "轴承";
  EXPECT_EQ(table, expected);
}

TEST(ChannelCsvTest, FirstBadValueIsNamedByLineAndColumnAndNothingChanges) {
  const std::string head = "通道,名称,下限,上限,显示,环境\r\n";  // as files before rise limits
  const std::string rise_head = "通道,名称,下限,上限,温升限值,显示,环境\r\n";
  struct Case {
    std::string text;
    std::string problem;
  };
  const Case cases[] = {
      {"", "第 1 行“通道”：文件是空的，没有列标题"},
      {"通道,名字\r\n",
       "第 1 行“名字”：不认识的列标题（应为 通道, 名称, 下限, 上限, 温升限值, 显示, 环境）"},
      {"通道,温升限值,温升限值\r\n", "第 1 行“温升限值”：列标题重复"},
      {"名称,下限\r\n", "第 1 行“通道”：缺少“通道”列"},
      {"通道,名称,名称\r\n", "第 1 行“名称”：列标题重复"},
      {head + "CH1,a,,,是,否\r\nCH2,b,abc,,是,否\r\nCH3,c,x,,是,否\r\n",
       "第 3 行“下限”：“abc”不是数字"},
      {head + "CH1,a,10,5,是,否\r\n", "第 2 行“下限”：下限 10 高于上限 5"},
      {head + "CH65,a,,,是,否\r\n", "第 2 行“通道”：“CH65”不是 CH1 到 CH64 的通道"},
      {head + "CH1,a\r\n\r\nCH1,b\r\n", "第 4 行“通道”：CH1 已在第 2 行"},
      {head + "CH1,,,,也许,否\r\n", "第 2 行“显示”：“也许”应为 是 或 否"},
      {rise_head + "CH1,a,,,80,是,否\r\nCH2,b,,,8O,是,否\r\n", "第 3 行“温升限值”：“8O”不是数字"},
      {rise_head + "CH1,a,,,80,是,否\r\nCH2,b,,,-0.1,是,否\r\n",
       "第 3 行“温升限值”：不能小于 0（填的是 -0.1）"},
      {"温升限值,通道\r\ninf,CH1\r\n", "第 2 行“温升限值”：“inf”不是数字"},
      {head + "CH1,\"a\nb\",,,是,否\r\n", "第 2 行“名称”：名称不能含换行"},
      // A quoted line break moves the lines of the later records on.
      {"通道,名称\r\n\"C\r\nH\",x\r\nCH2,\"" + std::string(25, 'y') + "\"\r\n",
       "第 2 行“通道”：“C??H”不是 CH1 到 CH64 的通道"},  // shown on one line
      {head + "CH1,\"abc\r\n", "第 2 行“第 2 列”：引号没有闭合"},
      {head + "CH1,a,,,是,否,多\r\n", "第 2 行“第 7 列”：多出的字段（只有 6 个列标题）"},
      {head + ",a,,,是,否\r\n", "第 2 行“通道”：“”不是 CH1 到 CH64 的通道"},
  };
  // Each case starts from SampleTable and must leave it unchanged, so a failed read writes
  // nothing.
  for (const Case& c : cases) {
    ChannelTable table = SampleTable();
    ChannelProblem problem;
    EXPECT_FALSE(ParseChannelTableCsv(c.text, &table, &problem)) << c.text;
    EXPECT_EQ(problem.Text(), c.problem) << c.text;
    EXPECT_EQ(table, SampleTable()) << c.text;
  }
}

TEST(ChannelPasteTest, ColumnFillsDownwardFromTheStartRow) {
  // CRLF and LF both split lines. A final line break adds no cell, an empty middle line stays as
  // an empty cell, and empty text gives no cells.
  EXPECT_EQ(SplitPastedColumn("a\r\nb\r\n\r\nc\r\n"), (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(SplitPastedColumn("a\nb"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(SplitPastedColumn(""), std::vector<std::string>{});

  ChannelTable table = SampleTable();
  ChannelProblem problem;
  // Cells fill channels 62, 63 and 64 in turn; the third cell, empty, clears CH64's name.
  ASSERT_TRUE(ApplyPastedColumn({"U", "V", ""}, ChannelField::kName, 62, &table, &problem));
  EXPECT_EQ(table.Row(62).name, "U");
  EXPECT_EQ(table.Row(63).name, "V");
  EXPECT_EQ(table.Row(64).name, "");
  EXPECT_EQ(table.Row(64).low, 0.1);  // the other fields stay
  // Blanks around a number are trimmed.
  ASSERT_TRUE(ApplyPastedColumn({" 140 ", ""}, ChannelField::kHigh, 2, &table, &problem));
  EXPECT_EQ(table.Row(2).high, 140.0);
  EXPECT_EQ(table.Row(3).high, std::nullopt);  // an empty cell clears the limit
  // 0 is a valid rise limit, and an empty cell clears it.
  ASSERT_TRUE(ApplyPastedColumn({"105", "0", ""}, ChannelField::kRiseLimit, 1, &table, &problem));
  EXPECT_EQ(table.Row(1).rise_limit, 105.0);
  EXPECT_EQ(table.Row(2).rise_limit, 0.0);
  EXPECT_EQ(table.Row(3).rise_limit, std::nullopt);
}

TEST(ChannelPasteTest, BadCellRefusesTheWholePaste) {
  struct Case {
    std::vector<std::string> cells;
    ChannelField field;
    int first;
    std::string problem;
  };
  // A problem names the channel of the bad cell: first 10 plus index 1 is CH11. A new limit is
  // checked against the row's other limit: 200 is over CH2's high of 130, and -20 is under CH3's
  // low of -10.5. Three cells from CH63 would reach CH65, and the shown column cannot be pasted.
  const Case cases[] = {
      {{"1", "x", "3"}, ChannelField::kLow, 10, "CH11 下限：“x”不是数字"},
      {{"200"}, ChannelField::kLow, 2, "CH2 下限：下限 200 高于上限 130"},
      {{"-20"}, ChannelField::kHigh, 3, "CH3 上限：下限 -10.5 高于上限 -20"},
      {{"a", "b\tc"}, ChannelField::kName, 1, "CH2 名称：名称不能含控制字符"},
      {{"a", "b", "c"}, ChannelField::kName, 63, "CH63 名称：粘贴了 3 行，从 CH63 起超出了 CH64"},
      {{"80", "-1"}, ChannelField::kRiseLimit, 10, "CH11 温升限值：不能小于 0（填的是 -1）"},
      {{"80", "八十"}, ChannelField::kRiseLimit, 10, "CH11 温升限值：“八十”不是数字"},
      {{"是"}, ChannelField::kShown, 1, "CH1 显示：只能粘贴名称、下限、上限或温升限值"},
  };
  for (const Case& c : cases) {
    ChannelTable table = SampleTable();
    ChannelProblem problem;
    const bool ok = ApplyPastedColumn(c.cells, c.field, c.first, &table, &problem);
    EXPECT_FALSE(ok) << c.problem;
    EXPECT_EQ(problem.Text(), c.problem);
    // A refused paste leaves the table as it was, even when the cells before the bad one were
    // valid.
    EXPECT_EQ(table, SampleTable()) << c.problem;
  }
}

}  // namespace
}  // namespace tcs
