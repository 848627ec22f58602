// The channel table where channels are shown: names in the grids' labels and headings and in
// the report's captions, the grids' alarm marks and heat texts, the report's second sheet, and
// the channel table and alarm lines kept with an archived test.
#include <gtest/gtest.h>

#include <optional>

#include "acquisition/program_tables.h"
#include "archive/archive_channels.h"
#include "archive/archive_schema.h"
#include "archive/archive_start.h"
#include "archive/archive_tests.h"
#include "channels/channel_store.h"
#include "grids/grids.h"
#include "grids/report_content.h"
#include "reports/test_report.h"
#include "store/database.h"
#include "tests/core/db_helpers.h"
#include "tests/core/store_fixture.h"
#include "tests/core/xlsx_fixture.h"

namespace tcs {
namespace {

ChannelTable Named() {
  ChannelTable table;
  table.MutableRow(1).name = "轴承";
  table.MutableRow(17).name = "绕组 A";
  return table;
}

TEST(ChannelNamesTest, LabelsAndHeadingsCarryNamesAndStayAsBeforeWithoutThem) {
  const ChannelTable names = Named();
  const ChannelTable none;
  ChannelList list, plain_list;
  list.LayOut(3, &names);
  plain_list.LayOut(3, &none);
  ChannelList before;
  before.LayOut(3);
  EXPECT_EQ(list.Cell(0, 11), "CH1 轴承");
  EXPECT_EQ(list.Cell(0, 12), "CH2");
  EXPECT_EQ(list.Cell(0, 27), "CH17 绕组 A");
  for (int row = 0; row < before.RowCount(); ++row) {
    EXPECT_EQ(plain_list.Cell(0, row), before.Cell(0, row)) << row;
  }

  ValueMap map, plain_map;
  map.LayOutLabels({}, &names);
  plain_map.LayOutLabels({});
  EXPECT_EQ(map.Cell(0, 0), "CH1 轴承        ℃");
  EXPECT_EQ(map.Cell(1, 0), plain_map.Cell(1, 0));
  EXPECT_EQ(map.Cell(0, 4), "CH17 绕组 A        ℃");

  DataTable table, plain_table;
  table.LayOutHeadings(3, &names);
  plain_table.LayOutHeadings(3);
  EXPECT_EQ(table.Cell(2, 0), "CH1 轴承");
  EXPECT_EQ(table.Cell(3, 0), "CH2");
  EXPECT_EQ(table.Cell(18, 0), "CH17 绕组 A");
  EXPECT_EQ(table.Cell(26, 0), "");  // past the 24 channels
  for (int c = 0; c < DataTable::kColumns; ++c) {
    EXPECT_EQ(table.ColumnWidth(c), plain_table.ColumnWidth(c));
  }
}

class ChannelSheetTest : public LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    picture_ = dir_ + "chart.bmp";
    xlsx::WriteBytes(picture_, xlsx::MakeBmp(64, 48));
  }
  std::string picture_;
};

TEST_F(ChannelSheetTest, ReportCaptionsComeFromTheChannelList) {
  const ChannelTable names = Named();
  ChannelList list;
  list.LayOut(1, &names);
  const TestReportContent content = ReportContentFrom(list, CompanyInfo(), 1);
  ASSERT_EQ(content.captions.size(), 8u);
  EXPECT_EQ(content.captions[0], "CH1 轴承");
  EXPECT_EQ(content.captions[7], "CH8");

  Workbook book;
  FillTestReport(book, content, picture_);
  EXPECT_EQ(book.Cells().at({7, 1}).text, "CH1 轴承");
  EXPECT_EQ(book.Cells().at({7, 2}).text, "CH2");
  EXPECT_TRUE(book.ExtraSheets().empty());  // no summary, no alarm lines: one sheet as before

  // A longer name is printed smaller, whole; one too long even at the figures' size is cut to
  // its column, the channel number kept.
  TestReportContent long_names = content;
  long_names.captions[2] = "CH3 温升试验电机轴承端盖前部测点名称很长甲乙丙丁戊己";
  long_names.captions[3] = "CH4 定子绕组端部";
  Workbook cut;
  FillTestReport(cut, long_names, picture_);
  const Workbook::Cell& too_long = cut.Cells().at({7, 3});
  EXPECT_EQ(too_long.text, "CH3 温升试验电机…");
  EXPECT_EQ(too_long.style.font_size, 6);
  const Workbook::Cell& longer = cut.Cells().at({7, 4});
  EXPECT_EQ(longer.text, "CH4 定子绕组端部");
  EXPECT_GE(longer.style.font_size, 6);
  EXPECT_LT(longer.style.font_size, 11);
  EXPECT_EQ(cut.Cells().at({7, 1}).text, "CH1 轴承");
  EXPECT_EQ(cut.Cells().at({7, 1}).style.font_size, 0);  // fits at the sheet's size
}

TEST(GridAlarmsTest, ValueMapMarksValueCellsOfChannelsInAlarm) {
  ValueMap map;
  map.SetAlarm(0, true);
  map.SetAlarm(17, true);
  EXPECT_TRUE(map.Alarm(0, 1));
  EXPECT_FALSE(map.Alarm(0, 0));  // a label row
  EXPECT_TRUE(map.Alarm(1, 5));   // channel 18: module 3, column 1
  map.SetAlarm(17, false);
  EXPECT_FALSE(map.Alarm(1, 5));
  map.ClearAlarms();
  EXPECT_FALSE(map.Alarm(0, 1));
}

TEST(GridAlarmsTest, DataTableKeepsABitPerCellOnlyForRowsWithAlarms) {
  DataTable table;
  table.SetRowCount(5000);
  const size_t empty = table.MemoryBytes();
  table.SetAlarm(2, 3, true);
  table.SetAlarm(65, 3, true);
  table.SetAlarm(10, 4000, true);
  table.SetAlarm(1, 3, true);   // the time column: never marked
  table.SetAlarm(2, 0, true);   // the headings: never marked
  EXPECT_TRUE(table.Alarm(2, 3));
  EXPECT_TRUE(table.Alarm(65, 3));
  EXPECT_FALSE(table.Alarm(3, 3));
  EXPECT_TRUE(table.Alarm(10, 4000));
  EXPECT_FALSE(table.Alarm(1, 3));
  EXPECT_FALSE(table.Alarm(2, 0));
  EXPECT_LT(table.MemoryBytes() - empty, 512u);
  table.SetAlarm(2, 3, false);
  EXPECT_FALSE(table.Alarm(2, 3));
  EXPECT_TRUE(table.Alarm(65, 3));
  table.ClearDataRows();
  EXPECT_FALSE(table.Alarm(65, 3));
  EXPECT_FALSE(table.Alarm(10, 4000));
}

TEST(GridHeatTest, ChannelListKeepsHeatTextsApartFromItsCells) {
  ChannelList list;
  list.LayOut(1);
  EXPECT_FALSE(list.HasHeatTexts());
  list.SetCell(1, 11, "30.00,20.00,25.00");
  list.SetHeatText(11, "5.5,0.30 稳定");
  EXPECT_TRUE(list.HasHeatTexts());
  EXPECT_EQ(list.HeatText(11), "5.5,0.30 稳定");
  EXPECT_EQ(list.Cell(1, 11), "30.00,20.00,25.00");  // what the report reads stays
  list.SetHeatText(11, "");
  EXPECT_FALSE(list.HasHeatTexts());
  list.SetHeatText(12, "x");
  list.ClearHeatTexts();
  EXPECT_FALSE(list.HasHeatTexts());
  EXPECT_EQ(list.HeatText(12), "");
}


TEST_F(ChannelSheetTest, SecondSheetListsChannelsAndAlarmLines) {
  TestReportContent content;
  content.module_count = 1;
  content.channel_rows = {{"CH1 轴承", "31.0", "6.0", "32.0", "25.0", "29.3", "0.50", ""},
                          {"CH2", "20.0", "", "20.0", "20.0", "20.0", "0.00", "2024-05-01 11:00:00"}};
  AlarmEvent e;
  e.time = "2024-05-01 10:00:02";
  e.channel = 1;
  e.name = "轴承";
  e.value = 31;
  e.limit = 30;
  content.alarm_lines = {e};
  e.kind = AlarmEvent::kRecovered;
  e.value = 29.5;
  content.alarm_lines.push_back(e);
  // The instrument lost and back: lines without a channel, value or limit.
  content.alarm_lines.push_back(
      InstrumentLine(AlarmEvent::kInstrumentLost, "2024-05-01 10:00:05"));
  content.alarm_lines.push_back(
      InstrumentLine(AlarmEvent::kInstrumentBack, "2024-05-01 10:00:21"));

  Workbook book;
  FillTestReport(book, content, picture_);
  ASSERT_EQ(book.ExtraSheets().size(), 1u);
  EXPECT_EQ(book.ExtraSheetNames()[0], "通道明细");
  const auto& cells = book.ExtraSheets()[0].Cells();
  auto text = [&](int row, int column) {
    const auto it = cells.find({row, column});
    return it == cells.end() ? std::string() : it->second.text;
  };
  EXPECT_EQ(text(1, 1), "通道明细");
  EXPECT_EQ(text(2, 1), "通道");
  EXPECT_EQ(text(2, 8), "稳定于");
  EXPECT_EQ(text(3, 1), "CH1 轴承");
  EXPECT_EQ(text(4, 8), "2024-05-01 11:00:00");
  // The figures are numbers with the decimals of their texts; an empty one stays empty.
  const auto number = [&](int row, int column) {
    const auto it = cells.find({row, column});
    return it == cells.end() || !it->second.is_number ? std::optional<double>()
                                                       : it->second.number;
  };
  const auto format = [&](int row, int column) {
    const auto it = cells.find({row, column});
    return it == cells.end() ? std::string("?") : it->second.style.number_format;
  };
  EXPECT_EQ(number(3, 2), 31.0);
  EXPECT_EQ(format(3, 2), "0.0");
  EXPECT_EQ(text(3, 2), "31.0");
  EXPECT_EQ(number(3, 7), 0.5);
  EXPECT_EQ(format(3, 7), "0.00");
  EXPECT_FALSE(number(4, 3));
  EXPECT_FALSE(number(4, 8));  // a time stays a text
  EXPECT_EQ(text(6, 1), "报警记录");
  // The alarm lines: the channel with its name in the wide first column, the time over two.
  EXPECT_EQ(text(7, 1), "通道");
  EXPECT_EQ(text(7, 2), "时间");
  EXPECT_EQ(text(7, 6), "状态");
  EXPECT_EQ(text(8, 1), "CH1 轴承");
  EXPECT_EQ(text(8, 2), "2024-05-01 10:00:02");
  EXPECT_EQ(number(8, 4), 31.0);
  EXPECT_EQ(text(8, 4), "31.0");  // with the readings' decimals
  EXPECT_EQ(number(8, 5), 30.0);
  EXPECT_EQ(format(8, 5), "");  // the limit as the table gives it
  EXPECT_EQ(text(8, 6), "超上限");
  EXPECT_EQ(number(9, 4), 29.5);
  EXPECT_EQ(text(9, 6), "恢复");
  const char* const instrument[][2] = {{"2024-05-01 10:00:05", "仪器连接中断"},
                                       {"2024-05-01 10:00:21", "仪器已恢复"}};
  for (int i = 0; i < 2; ++i) {
    const int row = 10 + i;
    EXPECT_EQ(text(row, 1), "仪器") << row;
    EXPECT_EQ(text(row, 2), instrument[i][0]) << row;
    EXPECT_FALSE(number(row, 4)) << row;  // no reading and no limit: not a 0 either
    EXPECT_FALSE(number(row, 5)) << row;
    EXPECT_EQ(text(row, 4), "") << row;
    EXPECT_EQ(text(row, 6), instrument[i][1]) << row;
  }
  EXPECT_GE(book.ExtraSheets()[0].ColumnWidth(6), 14);  // "仪器连接中断" whole
  // Printed portrait as the report's other sheets, one page wide; the names' column fits these
  // names.
  const Workbook& sheet = book.ExtraSheets()[0];
  EXPECT_TRUE(sheet.FitsWidthOnA4Portrait());
  EXPECT_FALSE(sheet.FitsWidthOnA4Landscape());
  EXPECT_DOUBLE_EQ(sheet.ColumnWidth(1), 22);

  // Both sheets are in the file.
  const std::string path = dir_ + "report.xlsx";
  book.SaveAs(path);
  const std::string listing = xlsx::ZipListing(path);
  EXPECT_NE(listing.find("xl/worksheets/sheet2.xml"), std::string::npos);
  EXPECT_NE(xlsx::ZipMember(path, "xl/workbook.xml").find("通道明细"), std::string::npos);
  const std::string sheet2 = xlsx::ZipMember(path, "xl/worksheets/sheet2.xml");
  EXPECT_NE(sheet2.find("<v>31</v>"), std::string::npos);  // a number, not a shared text
  EXPECT_NE(sheet2.find("orientation=\"portrait\""), std::string::npos);
}

// Names of 24 wide characters widen the first column so that they show whole.
TEST_F(ChannelSheetTest, LongNamesWidenTheFirstColumn) {
  TestReportContent content;
  const std::string name = "温升试验电机轴承端盖前部测点名称很长甲乙丙丁戊己";
  ASSERT_EQ(NameProblem(name), "");  // the longest name a channel takes
  ASSERT_EQ(NameProblem(name + "长"), "名称有 25 个字符，最多 24 个");
  content.channel_rows = {{"CH64 " + name, "31.0", "", "", "", "", "", ""}};
  AlarmEvent e;
  e.time = "2024-05-01 10:00:02";
  e.channel = 12;
  e.name = name;
  content.alarm_lines = {e};
  Workbook book;
  FillChannelSheet(book, content);
  EXPECT_DOUBLE_EQ(book.ColumnWidth(1), 5 + 48 + 2);
  EXPECT_EQ(book.Cells().at({7, 1}).text, "CH12 " + name);
}

// Figures worked out again from the stored rows are said under the table; a missing rise or
// rate is the channel list's "—", a text.
TEST_F(ChannelSheetTest, ANoteUnderTheTableSaysTheFiguresWereWorkedOutAgain) {
  TestReportContent content;
  content.channel_rows = {{"CH1 环境", "20.0", "—", "20.0", "20.0", "20.0", "—", ""},
                          {"CH2", "31.0", "11.0", "31.0", "30.0", "30.5", "0.25", ""}};
  content.channel_note = kRecomputedFiguresText;
  Workbook book;
  FillChannelSheet(book, content);
  const auto& cells = book.Cells();
  auto text = [&](int row, int column) {
    const auto it = cells.find({row, column});
    return it == cells.end() ? std::string() : it->second.text;
  };
  EXPECT_EQ(text(3, 3), "—");
  EXPECT_FALSE(cells.at({3, 7}).is_number);
  EXPECT_TRUE(cells.at({4, 7}).is_number);
  EXPECT_EQ(text(5, 1), kRecomputedFiguresText);
  EXPECT_EQ(text(7, 1), "报警记录：无");
}

class ArchivedChannelsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    archive_.Set(false, "");
    CreateTables(db(), archive_);
    ASSERT_TRUE(archive_.Usable());
  }
  static TestStart Start(const std::string& at) { return TestStart{at, 1, 1, {}, "", ""}; }
  void Reading(const std::string& at, double ch1) {
    ASSERT_TRUE(ExecSql(db(), "insert into newdata(val1, val2, dtime2) values (" + FormatNumber(ch1) +
                        ", 20, '" + at + "')"));
  }
};

TEST_F(ArchivedChannelsTest, ATestKeepsItsNamesLimitsAndAlarmLinesAndLosesThemWhenDeleted) {
  std::string error;
  ChannelTable table = Named();
  table.MutableRow(1).high = 30;
  table.MutableRow(1).rise_limit = 65.5;  // kept with the test, as the ambient marks
  table.MutableRow(7).ambient = true;
  table.MutableRow(8).ambient = true;
  ASSERT_TRUE(SaveChannelTable(db(), table, &error)) << error;
  ASSERT_TRUE(StartNewTest(archive_, db(), Start("2024-05-01 10:00:00")).started);
  Reading("2024-05-01 10:00:01", 25);
  Reading("2024-05-01 10:00:02", 31);
  AlarmEvent e;
  e.time = "2024-05-01 10:00:02";
  e.channel = 1;
  e.name = "轴承";
  e.value = 31;
  e.limit = 30;
  ASSERT_NO_THROW(StoreAlarmEvents(db(), {e}));

  const TestStartResult next = StartNewTest(archive_, db(), Start("2024-05-01 11:00:00"));
  ASSERT_TRUE(next.started) << next.message;
  ASSERT_GT(next.archived_id, 0);
  // Renamed later: the archived test keeps the names it ran with.
  ASSERT_TRUE(SaveChannelTable(db(), ChannelTable(), &error)) << error;

  ChannelTable kept;
  bool found = false;
  ASSERT_TRUE(LoadArchivedChannels(archive_, db(), next.archived_id, &kept, &found, &error))
      << error;
  EXPECT_TRUE(found);
  EXPECT_EQ(kept, table);
  std::vector<AlarmEvent> lines;
  ASSERT_TRUE(LoadAlarmEvents(db(), next.archived_id, &lines, &error)) << error;
  EXPECT_EQ(lines, std::vector<AlarmEvent>{e});
  ASSERT_TRUE(LoadAlarmEvents(db(), 0, &lines, &error)) << error;
  EXPECT_TRUE(lines.empty());

  ArchivedTest test;
  ASSERT_TRUE(ReadTest(archive_, db(), next.archived_id, &test, &error)) << error;
  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(ChannelSheetRows(archive_, db(), test, kept, HeatRunSettings{}, &rows, &error))
      << error;
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "CH1 轴承");
  EXPECT_EQ(rows[0][1], "31.0");  // the last value
  EXPECT_EQ(rows[0][3], "31.0");  // the maximum
  EXPECT_EQ(rows[0][4], "25.0");  // the minimum

  DeleteResult deleted;
  ASSERT_TRUE(DeleteTests(archive_, db(), {next.archived_id}, &deleted, &error)) << error;
  ASSERT_TRUE(LoadArchivedChannels(archive_, db(), next.archived_id, &kept, &found, &error))
      << error;
  EXPECT_FALSE(found);
  EXPECT_EQ(kept, ChannelTable());
  ASSERT_TRUE(LoadAlarmEvents(db(), next.archived_id, &lines, &error)) << error;
  EXPECT_TRUE(lines.empty());
}

// The figures kept with a test read back as the very numbers the channel list formatted, stay
// with the archived test, and go when it is deleted or was a test without readings.
TEST_F(ArchivedChannelsTest, KeptFiguresReadBackExactlyAndGoWithTheirTest) {
  const TestStartResult first = StartNewTest(archive_, db(), Start("2024-05-01 10:00:00"));
  ASSERT_TRUE(first.started);
  ChannelTable table;
  table.MutableRow(1).ambient = true;
  HeatRunSettings settings;
  settings.window_minutes = 1;
  ChannelFigures figures(table, settings);
  // CH2's rise is a number without a short decimal form (0.1 + 0.2 - 20 ...); CH3 comes once.
  for (int s = 0; s <= 150; ++s) {
    CycleReadings r;
    r[0] = 20.0 + s * 1e-5;  // steady: stable from 10:02:00
    r[1] = 20.3 + s * 0.1 / 3 + (0.1 + 0.2);
    if (s == 0) r[2] = 30.0;
    figures.Feed(LocalTime{2024, 5, 1, 10, s / 60, s % 60, 0}, r);
  }
  ASSERT_TRUE(figures.Shown(2).rate);
  ASSERT_TRUE(figures.Shown(1).stable_since);
  ASSERT_NO_THROW(
      KeepTestFigures(archive_, db(), first.test_id, "2024-05-01 10:02:30", figures, 1000));
  Reading("2024-05-01 10:02:30", 25);

  ArchivedTest latest;
  latest.latest = true;  // its id looked up
  KeptFigures kept;
  bool found = false;
  std::string error;
  ASSERT_TRUE(LoadKeptFigures(archive_, db(), latest, &kept, &found, &error)) << error;
  ASSERT_TRUE(found);
  EXPECT_EQ(kept.time, "2024-05-01 10:02:30");
  for (int c = 1; c <= 3; ++c) {
    const ShownHeat& h = figures.Shown(c);
    EXPECT_TRUE(kept.channels[c - 1].kept) << c;
    EXPECT_EQ(kept.channels[c - 1].rise, h.rise) << c;  // bit for bit
    EXPECT_EQ(kept.channels[c - 1].rate, h.rate) << c;
    EXPECT_EQ(kept.channels[c - 1].stable_since,
              h.stable_since ? DateTimeText(*h.stable_since) : "")
        << c;
  }
  EXPECT_FALSE(kept.channels[2].rate);  // one reading: no rate
  EXPECT_FALSE(kept.channels[3].kept);  // no reading at all

  // Archived with the test; a next test without readings leaves nothing behind.
  const TestStartResult second = StartNewTest(archive_, db(), Start("2024-05-01 11:00:00"));
  ASSERT_EQ(second.archived_id, first.test_id);
  ASSERT_NO_THROW(
      KeepTestFigures(archive_, db(), second.test_id, "2024-05-01 11:00:01", figures, 1000));
  ASSERT_TRUE(StartNewTest(archive_, db(), Start("2024-05-01 12:00:00")).started);
  ArchivedTest archived;
  ASSERT_TRUE(ReadTest(archive_, db(), first.test_id, &archived, &error)) << error;
  ASSERT_TRUE(LoadKeptFigures(archive_, db(), archived, &kept, &found, &error)) << error;
  EXPECT_TRUE(found);
  EXPECT_EQ(kept.channels[1].rate, figures.Shown(2).rate);
  ResultSet rs;
  ASSERT_TRUE(OpenQuery(db(), "SELECT COUNT(*) AS n FROM archived_heat", rs));
  EXPECT_EQ(rs.AsInt("n"), 3);  // only the archived test's

  DeleteResult deleted;
  ASSERT_TRUE(DeleteTests(archive_, db(), {first.test_id}, &deleted, &error)) << error;
  ASSERT_TRUE(LoadKeptFigures(archive_, db(), archived, &kept, &found, &error)) << error;
  EXPECT_FALSE(found);
}

TEST_F(ArchivedChannelsTest, LinesOfATestWithoutReadingsGoWithIt) {
  ASSERT_TRUE(StartNewTest(archive_, db(), Start("2024-05-01 10:00:00")).started);
  AlarmEvent e;
  e.time = "2024-05-01 10:00:02";
  e.channel = 3;
  ASSERT_NO_THROW(StoreAlarmEvents(db(), {e}));
  ASSERT_TRUE(StartNewTest(archive_, db(), Start("2024-05-01 11:00:00")).started);
  std::vector<AlarmEvent> lines;
  std::string error;
  ASSERT_TRUE(LoadAlarmEvents(db(), 0, &lines, &error)) << error;
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace tcs
