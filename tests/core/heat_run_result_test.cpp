// The heat-run result from a test's stored rows: the final figures, rises and verdicts against
// hand-worked ones, the ambient of several channels, the stability, the test's facts kept from
// its start; the archive's added columns on a database of an earlier program; the result sheet
// in the report's book (names, order, page header and footer on every sheet).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "archive/archive_channels.h"
#include "archive/archive_start.h"
#include "archive/archive_tests.h"
#include "archive/heat_run_result.h"
#include "archive/unit_options.h"
#include "reports/result_sheet.h"
#include "reports/test_report.h"
#include "tests/core/store_fixture.h"
#include "tests/core/xlsx_fixture.h"

namespace tcs {
namespace {

class HeatRunResultTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    StartDatabase();
    ASSERT_TRUE(archive_.Usable());
  }

  // A reading of newdata: values of channels 1..n ("" leaves the channel missing).
  void AddReading(const std::string& time, const std::vector<std::string>& values) {
    std::string columns, list;
    for (size_t c = 0; c < values.size(); ++c) {
      if (values[c].empty()) continue;
      columns += "val" + std::to_string(c + 1) + ",";
      list += values[c] + ",";
    }
    ASSERT_TRUE(ExecSql(db(), "insert into newdata(" + columns + "dtime2) values (" + list + "'" +
                                  time + "')"));
  }

  static TestStart Start(const std::string& at) {
    TestStart s;
    s.started = at;
    s.module_count = 1;
    s.decimals = 1;
    s.instrument_number = "SN-7";
    s.instrument_model = "TC-64";
    s.unit = {"YE3-132M", "A-0042", "额定负载 7.5 kW"};
    s.setup_name = "YE3 温升";
    HeatRunSettings rule;
    rule.window_minutes = 30;
    rule.threshold_k_per_h = 0.5;
    rule.final_readings = 3;
    s.heat_run = rule;
    s.interval_ms = 1500;
    return s;
  }

  // CH1 and CH2 ambient; CH3 .. CH8 measuring points, CH6 hidden.
  static ChannelTable Table() {
    ChannelTable t;
    t.MutableRow(1) = {"环境1", {}, {}, true, true, {}};
    t.MutableRow(2) = {"环境2", {}, {}, true, true, {}};
    t.MutableRow(3).name = "绕组";
    t.MutableRow(3).rise_limit = 50;
    t.MutableRow(4).name = "轴承";
    t.MutableRow(4).rise_limit = 40;  // the rise of its averages is 40.0: at the limit
    t.MutableRow(5).name = "机壳";   // no limit
    t.MutableRow(6).shown = false;
    t.MutableRow(6).rise_limit = 1;
    t.MutableRow(7).name = "端盖";
    t.MutableRow(7).rise_limit = 40;  // 40.1: just over
    t.MutableRow(8).name = "风扇";   // no reading at the last cycle
    t.MutableRow(8).rise_limit = 12;
    return t;
  }

  // Five cycles. The ambient: 21.0, 21.0, 20.5 (CH2 missing), 22.0, 21.0; over the last three
  // cycles 21.1666...
  void Rows() {
    AddReading("2024-06-01 10:00:00", {"20.0", "22.0", "60.0", "50.0", "40.0", "9", "50.0", "30.0"});
    AddReading("2024-06-01 10:00:02", {"20.0", "22.0", "65.0", "55.0", "41.0", "9", "55.0", "31.0"});
    AddReading("2024-06-01 10:00:04", {"20.5", "", "70.0", "61.0", "42.0", "9", "61.3", "32.0"});
    AddReading("2024-06-01 10:00:06", {"21.0", "23.0", "71.0", "61.5", "43.0", "9", "61.3", "33.0"});
    AddReading("2024-06-01 10:00:07", {"20.0", "22.0", "72.0", "61.0", "44.0", "9", "61.3", ""});
  }

  HeatRunResultContent Result(const ArchivedTest& test, TestReportContent* content) {
    std::string error;
    EXPECT_TRUE(FillReportSheets(archive_, db(), test, Table(), HeatRunSettings{}, true, content,
                                 &error))
        << error;
    EXPECT_TRUE(content->result.has_value());
    return content->result.value_or(HeatRunResultContent{});
  }
};

// The figures as worked by hand from the rows above, for the running test (the window's
// current test, known only as the latest) and, once archived, for the kept test.
TEST_F(HeatRunResultTest, FiguresMatchTheHandWorkedOnes) {
  ASSERT_TRUE(StartNewTest(archive_, db(), Start("2024-06-01 09:59:59")).started);
  Rows();
  ArchivedTest current;
  current.latest = true;
  current.module_count = 1;
  current.decimals = 1;

  TestStart next = Start("2024-06-01 11:00:00");
  std::vector<HeatRunResultContent> results;
  {
    TestReportContent content;
    content.report_number = "RW-1";
    content.operator_name = "张工";
    results.push_back(Result(current, &content));
    // The channel sheet from the same pass: every shown channel with readings, 1..5, 7, 8.
    EXPECT_EQ(content.channel_rows.size(), 7u);
  }
  const TestStartResult archived = StartNewTest(archive_, db(), next);
  ASSERT_TRUE(archived.started);
  ArchivedTest kept;
  std::string error;
  ASSERT_TRUE(ReadTest(archive_, db(), archived.archived_id, &kept, &error)) << error;
  {
    TestReportContent content;
    content.report_number = "RW-1";
    content.operator_name = "张工";
    results.push_back(Result(kept, &content));
  }

  for (const HeatRunResultContent& r : results) {
    EXPECT_EQ(r.unit_model, "YE3-132M");
    EXPECT_EQ(r.unit_serial, "A-0042");
    EXPECT_EQ(r.unit_load, "额定负载 7.5 kW");
    EXPECT_EQ(r.setup_name, "YE3 温升");
    EXPECT_EQ(r.report_number, "RW-1");
    EXPECT_EQ(r.operator_name, "张工");
    EXPECT_EQ(r.started, "2024-06-01 09:59:59");
    EXPECT_EQ(r.ended, "2024-06-01 10:00:07");
    EXPECT_EQ(r.duration_seconds, 8);
    EXPECT_EQ(r.interval_ms, 1500);
    EXPECT_EQ(r.instrument_number, "SN-7");
    EXPECT_EQ(r.window_minutes, 30);  // the rule the test ran with, not the one handed in
    EXPECT_DOUBLE_EQ(r.threshold_k_per_h, 0.5);
    EXPECT_EQ(r.stable_since, "");  // far too short to be stable
    EXPECT_EQ(r.final_readings, 3);

    ASSERT_EQ(r.ambient_channels.size(), 2u);
    EXPECT_EQ(r.ambient_channels[0].name, "CH1 环境1");
    EXPECT_DOUBLE_EQ(*r.ambient_channels[0].last, 20.0);
    EXPECT_DOUBLE_EQ(*r.ambient_channels[0].average, (20.5 + 21.0 + 20.0) / 3);
    EXPECT_DOUBLE_EQ(*r.ambient_channels[1].last, 22.0);
    EXPECT_DOUBLE_EQ(*r.ambient_channels[1].average, (22.0 + 22.0 + 23.0) / 3);  // its last three
    EXPECT_DOUBLE_EQ(*r.ambient_last, 21.0);
    const double ambient3 = (20.5 + 22.0 + 21.0) / 3;
    EXPECT_DOUBLE_EQ(*r.ambient_average, ambient3);

    struct Expected {
      const char* name;
      double last, average, rise_last, rise_average;
      std::optional<double> margin;
      std::optional<bool> passed;
    };
    const Expected expected[] = {
        {"CH3 绕组", 72.0, 71.0, 51.0, 71.0 - ambient3, 50 - 49.8, true},
        {"CH4 轴承", 61.0, (61.0 + 61.5 + 61.0) / 3, 40.0, (61.0 + 61.5 + 61.0) / 3 - ambient3,
         0.0, true},
        {"CH5 机壳", 44.0, 43.0, 23.0, 43.0 - ambient3, std::nullopt, std::nullopt},
        {"CH7 端盖", 61.3, 61.3, 40.3, 61.3 - ambient3, 40 - 40.1, false},
        // Its last three readings are of cycles 2 to 4, over those cycles' ambient.
        {"CH8 风扇", 33.0, 32.0, 33.0 - 22.0, 32.0 - (21.0 + 20.5 + 22.0) / 3, 12 - 10.8, true},
    };
    ASSERT_EQ(r.channels.size(), std::size(expected));  // not the ambient, not the hidden one
    for (size_t i = 0; i < std::size(expected); ++i) {
      const ResultChannel& c = r.channels[i];
      const Expected& e = expected[i];
      EXPECT_EQ(c.name, e.name);
      EXPECT_NEAR(*c.last, e.last, 1e-9) << e.name;
      EXPECT_NEAR(*c.average, e.average, 1e-9) << e.name;
      EXPECT_NEAR(*c.rise_last, e.rise_last, 1e-9) << e.name;
      EXPECT_NEAR(*c.rise_average, e.rise_average, 1e-9) << e.name;
      EXPECT_EQ(c.margin.has_value(), e.margin.has_value()) << e.name;
      if (c.margin && e.margin) {
        EXPECT_NEAR(*c.margin, *e.margin, 1e-9) << e.name;
      }
      EXPECT_EQ(c.passed, e.passed) << e.name;
    }
  }
}

// The verdict judges the rise as printed, with the readings' decimals; at the limit it passes.
TEST(JudgeResultChannelTest, AtTheLimitPassesAndJustOverFails) {
  struct Case {
    std::optional<double> rise, limit;
    int places;
    std::optional<bool> passed;
    std::optional<double> margin;
  } const cases[] = {
      {40.0, 40.0, 1, true, 0.0},
      {40.04, 40.0, 1, true, 0.0},      // printed 40.0
      {40.05, 40.0, 1, false, -0.1},    // printed 40.1
      {40.04, 40.0, 2, false, -0.04},
      {39.999999999, 40.0, 2, true, 0.0},
      {-1.0, 0.0, 1, true, 1.0},        // below the ambient
      {50.0, std::nullopt, 1, std::nullopt, std::nullopt},
      {std::nullopt, 40.0, 1, std::nullopt, std::nullopt},  // no ambient: not judged
  };
  for (const Case& k : cases) {
    ResultChannel c;
    c.rise_average = k.rise;
    c.rise_limit = k.limit;
    JudgeResultChannel(&c, k.places);
    EXPECT_EQ(c.passed, k.passed) << k.rise.value_or(-99) << " " << k.places;
    ASSERT_EQ(c.margin.has_value(), k.margin.has_value());
    if (c.margin) {
      EXPECT_NEAR(*c.margin, *k.margin, 1e-9) << k.rise.value_or(-99);
    }
  }
}

// The test is stable from the latest stable-since time of its counted channels, kept figures
// or recomputed; one unstable channel, and only ambient or hidden ones, leave it unstable.
TEST(StableSinceOfKeptTest, LatestOfTheCountedChannels) {
  ChannelTable table;
  table.MutableRow(1).ambient = true;
  table.MutableRow(4).shown = false;
  const auto kept = [](std::vector<std::pair<int, std::string>> channels) {
    KeptFigures k;
    for (const auto& [c, since] : channels) {
      k.channels[c - 1].kept = true;
      k.channels[c - 1].stable_since = since;
    }
    return k;
  };
  EXPECT_EQ(StableSinceOfKept(kept({{2, "2024-06-01 11:00:00"}, {3, "2024-06-01 11:20:00"}}),
                              table),
            "2024-06-01 11:20:00");
  // The ambient channel and the hidden one are not judged.
  EXPECT_EQ(StableSinceOfKept(kept({{1, ""}, {2, "2024-06-01 11:00:00"}, {4, ""}}), table),
            "2024-06-01 11:00:00");
  EXPECT_EQ(StableSinceOfKept(kept({{2, "2024-06-01 11:00:00"}, {3, ""}}), table), "");
  EXPECT_EQ(StableSinceOfKept(kept({{1, "2024-06-01 11:00:00"}}), table), "");
}

// A run long enough to become stable, its figures worked out again from the rows: the result's
// time is the one the window's status bar gives (HeatRun), not "未达到稳定".
TEST_F(HeatRunResultTest, StableTimeOfARunThatSettled) {
  TestStart start = Start("2024-06-01 08:00:00");
  HeatRunSettings rule;
  rule.window_minutes = 1;
  start.heat_run = rule;
  ASSERT_TRUE(StartNewTest(archive_, db(), start).started);
  // Ambient 20, CH3 at 60 throughout: steady once a window is full and then held for another.
  for (int s = 0; s <= 200; s += 2) {
    char time[32];
    std::snprintf(time, sizeof time, "2024-06-01 08:%02d:%02d", s / 60, s % 60);
    AddReading(time, {"20.0", "20.0", "60.0"});
  }
  ArchivedTest current;
  current.latest = true;
  current.module_count = 1;
  current.decimals = 1;
  ChannelTable table;
  table.MutableRow(1).ambient = true;
  table.MutableRow(2).ambient = true;
  table.MutableRow(3).shown = true;
  for (int c = 4; c <= kChannelCount; ++c) table.MutableRow(c).shown = false;
  TestReportContent content;
  std::string error;
  ASSERT_TRUE(FillReportSheets(archive_, db(), current, table, HeatRunSettings{}, true, &content,
                               &error))
      << error;
  ChannelFigures figures(table, rule);
  for (int s = 0; s <= 200; s += 2) {
    CycleReadings r;
    r[0] = 20.0;
    r[1] = 20.0;
    r[2] = 60.0;
    LocalTime t{2024, 6, 1, 8, s / 60, s % 60, 0};
    figures.Feed(t, r);
  }
  ASSERT_TRUE(figures.TestStableSince());
  EXPECT_EQ(content.result->stable_since, DateTimeText(*figures.TestStableSince()));
}

// A test without any rise limit has no verdict columns; one with some prints "—" where a
// channel has none. The sheet comes right after the first, before the channel sheet, and every
// sheet carries the report number and the page numbers.
TEST_F(HeatRunResultTest, SheetOrderColumnsHeaderAndFooter) {
  ASSERT_TRUE(StartNewTest(archive_, db(), Start("2024-06-01 09:59:59")).started);
  Rows();
  ArchivedTest current;
  current.latest = true;
  current.module_count = 1;
  current.decimals = 1;
  TestReportContent content;
  content.report_number = "RW-1";
  content.module_count = 1;
  Result(current, &content);

  const std::string picture = dir_ + "pic.bmp";
  xlsx::WriteBytes(picture, xlsx::MakeBmp(64, 48));
  // The cell of the result's table under a heading, in the row of a channel.
  const auto table_cell = [](const Workbook& sheet, const std::string& channel,
                             const std::string& heading) -> std::string {
    int heading_row = 0, heading_column = 0, channel_row = 0;
    for (const auto& [at, cell] : sheet.Cells()) {
      if (cell.text == heading && heading_row == 0) {
        heading_row = at.first;
        heading_column = at.second;
      }
      if (cell.text == channel && at.second == 1 && heading_row != 0) channel_row = at.first;
    }
    if (heading_row == 0 || channel_row == 0) return "<none>";
    auto it = sheet.Cells().find({channel_row, heading_column});
    return it == sheet.Cells().end() ? "" : it->second.text;
  };

  Workbook book;
  FillTestReport(book, content, picture);
  EXPECT_EQ(book.SheetName(), "测试报告");
  ASSERT_EQ(book.ExtraSheetNames(), (std::vector<std::string>{"温升试验结果", "通道明细"}));
  std::vector<const Workbook*> sheets = {&book};
  for (const Workbook& s : book.ExtraSheets()) sheets.push_back(&s);
  for (const Workbook* s : sheets) {
    EXPECT_EQ(s->PageHeaderRight(), "报告编号:RW-1");
    EXPECT_EQ(s->PageFooterCentre(), "第 &P 页 共 &N 页");
    EXPECT_FALSE(s->FitsWidthOnA4Landscape());  // one orientation: portrait
  }
  EXPECT_TRUE(book.FitsOnOneA4Page());
  const Workbook& result = book.ExtraSheets()[0];
  EXPECT_TRUE(result.FitsWidthOnA4Portrait());
  EXPECT_EQ(table_cell(result, "CH3 绕组", "结论"), "合格");
  EXPECT_EQ(table_cell(result, "CH7 端盖", "结论"), "不合格");
  EXPECT_EQ(table_cell(result, "CH5 机壳", "结论"), "—");
  EXPECT_EQ(table_cell(result, "CH5 机壳", "温升限值(K)"), "—");
  EXPECT_EQ(table_cell(result, "CH3 绕组", "平均温升(K)"), "49.8");
  EXPECT_EQ(table_cell(result, "CH4 轴承", "裕量(K)"), "0.0");
  EXPECT_EQ(table_cell(result, "CH3 绕组", "末3次平均(℃)"), "71.0");
  bool not_stable = false, signatures = false;
  for (const auto& [at, cell] : result.Cells()) {
    not_stable = not_stable || cell.text == "未达到稳定";
    signatures = signatures || cell.text == "批准：";
  }
  EXPECT_TRUE(not_stable);
  EXPECT_TRUE(signatures);

  // Without limits: no verdict columns at all.
  for (ResultChannel& c : content.result->channels) {
    c.rise_limit.reset();
    JudgeResultChannel(&c, 1);
  }
  Workbook plain;
  FillTestReport(plain, content, picture);
  for (const auto& [at, cell] : plain.ExtraSheets()[0].Cells()) {
    EXPECT_NE(cell.text, "结论");
    EXPECT_NE(cell.text, "温升限值(K)");
    EXPECT_NE(cell.text, "裕量(K)");
    EXPECT_NE(cell.text, "合格");
  }

  // In the file: the three sheets by name, in order, each with its header and footer.
  const std::string path = book.SaveAs(dir_ + "report.xlsx");
  const std::string workbook = xlsx::ZipMember(path, "xl/workbook.xml");
  const size_t first = workbook.find("name=\"测试报告\"");
  const size_t second = workbook.find("name=\"温升试验结果\"");
  const size_t third = workbook.find("name=\"通道明细\"");
  ASSERT_NE(first, std::string::npos) << workbook;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_NE(third, std::string::npos);
  for (int n = 1; n <= 3; ++n) {
    const std::string xml = xlsx::ZipMember(path, "xl/worksheets/sheet" + std::to_string(n) + ".xml");
    EXPECT_NE(xml.find("<oddHeader>&amp;R报告编号:RW-1</oddHeader>"), std::string::npos) << n;
    EXPECT_NE(xml.find("<oddFooter>&amp;C第 &amp;P 页 共 &amp;N 页</oddFooter>"), std::string::npos)
        << n;
    EXPECT_EQ(xml.find("landscape"), std::string::npos) << n;
  }
}

// A database of an earlier program: archived_test without the added columns gains them at
// start-up, its tests read back with no unit, rule or interval, and new tests keep theirs; the
// unit typed while a test runs goes to that test only.
TEST_F(HeatRunResultTest, EarlierArchiveGainsTheColumnsAndTestsKeepTheirUnit) {
  ASSERT_TRUE(StartNewTest(archive_, db(), Start("2024-06-01 08:00:00")).started);
  AddReading("2024-06-01 08:00:01", {"20.0"});
  CloseDatabase();
  {
    // The table as the earlier program made it, with its test.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(DatabaseFileIn(AppDir()).c_str(), &raw), SQLITE_OK);
    const std::string columns =
        "id, latest, started, ended, row_count, module_count, decimals, sensor_type1, "
        "sensor_type2, sensor_type3, sensor_type4, sensor_type5, sensor_type6, sensor_type7, "
        "sensor_type8, instrument_number, instrument_model, report_number, product_number, "
        "product_model, manufacturer, operator_name, test_info, test_time, test_device, "
        "ambient_temperature, ambient_humidity";
    std::string old =
        "CREATE TABLE t2 (id INTEGER PRIMARY KEY, latest INTEGER NOT NULL DEFAULT 0, started "
        "TEXT, ended TEXT, row_count INTEGER NOT NULL DEFAULT 0, module_count INTEGER, decimals "
        "INTEGER, sensor_type1 TEXT, sensor_type2 TEXT, sensor_type3 TEXT, sensor_type4 TEXT, "
        "sensor_type5 TEXT, sensor_type6 TEXT, sensor_type7 TEXT, sensor_type8 TEXT, "
        "instrument_number TEXT, instrument_model TEXT, report_number TEXT, product_number TEXT, "
        "product_model TEXT, manufacturer TEXT, operator_name TEXT, test_info TEXT, test_time "
        "TEXT, test_device TEXT, ambient_temperature TEXT, ambient_humidity TEXT); "
        "INSERT INTO t2 SELECT " + columns + " FROM archived_test; "
        "DROP TABLE archived_test; ALTER TABLE t2 RENAME TO archived_test;";
    ASSERT_EQ(sqlite3_exec(raw, old.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
  }
  ASSERT_EQ(Scalar("select count(*) from pragma_table_info('archived_test') where name = "
                   "'unit_model'"),
            "0");
  archive_.Set(false, "");
  StartDatabase();
  ASSERT_TRUE(archive_.Usable()) << archive_.Problem();
  std::vector<ArchivedTest> tests;
  std::string error;
  ASSERT_TRUE(ListTests(archive_, db(), &tests, &error)) << error;
  ASSERT_EQ(tests.size(), 1u);
  EXPECT_EQ(tests[0].unit, UnitUnderTest{});
  EXPECT_EQ(tests[0].setup_name, "");
  EXPECT_FALSE(tests[0].heat_run.has_value());
  EXPECT_EQ(tests[0].interval_ms, 0);
  const long long old_id = tests[0].id;

  // The next test keeps what it started with; a unit typed while it runs replaces it there only.
  const TestStartResult next = StartNewTest(archive_, db(), Start("2024-06-01 09:00:00"));
  ASSERT_TRUE(next.started);
  AddReading("2024-06-01 09:00:01", {"20.0"});
  ASSERT_TRUE(KeepLatestUnit(archive_, db(), {"YE3-160L", "B-7", "空载"}, &error)) << error;
  ArchivedTest old_test, new_test;
  ASSERT_TRUE(ReadTest(archive_, db(), old_id, &old_test, &error)) << error;
  ASSERT_TRUE(ReadTest(archive_, db(), next.test_id, &new_test, &error)) << error;
  EXPECT_EQ(old_test.unit, UnitUnderTest{});
  EXPECT_EQ(new_test.unit, (UnitUnderTest{"YE3-160L", "B-7", "空载"}));
  EXPECT_EQ(new_test.setup_name, "YE3 温升");
  ASSERT_TRUE(new_test.heat_run.has_value());
  EXPECT_EQ(new_test.heat_run->window_minutes, 30);
  EXPECT_DOUBLE_EQ(new_test.heat_run->threshold_k_per_h, 0.5);
  EXPECT_EQ(new_test.heat_run->final_readings, 3);
  EXPECT_EQ(new_test.interval_ms, 1500);

  // The bench keeps the unit between restarts.
  SaveUnitUnderTest(db(), {"M", "S", "L"});
  CloseDatabase();
  EXPECT_EQ(LoadUnitUnderTest(db()), (UnitUnderTest{"M", "S", "L"}));
}

}  // namespace
}  // namespace tcs
