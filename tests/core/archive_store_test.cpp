// The test archive on a real database file: tables at start-up, archiving at the start of a
// test, listing, report fields, readings, statistics, chart source, deletion, and the faults
// (full disk, damaged or foreign tables, a database older than the archive).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "acquisition/program_tables.h"
#include "archive/archive_report.h"
#include "archive/archive_rows.h"
#include "archive/archive_schema.h"
#include "archive/archive_start.h"
#include "archive/archive_tests.h"
#include "chart/chart_data.h"
#include "chart/chart_time.h"
#include "grids/report_content.h"
#include "support/status_recorder.h"
#include "tests/core/store_fixture.h"

namespace tcs {
namespace {

// Fixture for the archive tests, each on a fresh database file from StoreTest; helpers build
// newdata readings, test starts and report fields so each case states only what it checks.
class ArchiveTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    archive_.Set(false, "");
  }
  // Lifts any page cap a test set, so the next test starts with no cap; the full-disk test also
  // sets it to 0 for room again.
  void TearDown() override {
    archive_.max_pages = 0;
    StoreTest::TearDown();
  }

  // A reading of newdata: values of channels 1..n ("" leaves the channel missing).
  void AddReading(const std::string& time, const std::vector<std::string>& values) {
    // Builds the column and value lists in step: an empty value adds neither, so that channel's
    // column stays NULL. Values go into the SQL as written, so they must be numeric literals; the
    // trailing comma is closed by the dtime2 column and its quoted time.
    std::string columns, list;
    for (size_t c = 0; c < values.size(); ++c) {
      if (values[c].empty()) continue;
      columns += "val" + std::to_string(c + 1) + ",";
      list += values[c] + ",";
    }
    ASSERT_TRUE(ExecSql(db(), "insert into newdata(" + columns + "dtime2) values (" + list + "'" +
                        time + "')"));
  }

  // Every started test gets the same eight sensor types and instrument identity; only the start
  // time, module count and decimals vary.
  static TestStart Start(const std::string& at, int modules = 1, int decimals = 1) {
    TestStart s;
    s.started = at;
    s.module_count = modules;
    s.decimals = decimals;
    s.sensor_types = {"K", "J", "T", "E", "S", "N", "B", "R"};
    s.instrument_number = "SN-7";
    s.instrument_model = "TC-64";
    return s;
  }

  // Each field k gets the tag followed by k, so Fields("a") holds "a0", "a1" and so on, and a
  // report field's value shows which index it came from.
  static ReportFields Fields(const std::string& tag) {
    ReportFields f;
    for (int k = 0; k < ReportFields::kCount; ++k) f.Field(k) = tag + std::to_string(k);
    return f;
  }

  // Latest first, as the later tests index it: tests[0] is the latest and tests[1] the one before.
  std::vector<ArchivedTest> List() {
    std::vector<ArchivedTest> tests;
    std::string error;
    EXPECT_TRUE(ListTests(archive_, db(), &tests, &error)) << error;
    return tests;
  }

  long long Count(const std::string& table) {
    return std::stoll(Scalar("select count(*) from " + table));
  }

  // Two tests: A (3 readings, channel 2 missing in the second) archived, B latest with 2.
  void TwoTests() {
    // Test A starts with one module and one decimal; its second reading has channel 2 missing.
    ASSERT_TRUE(StartNewTest(archive_, db(), Start("2024-03-05 08:00:00")).started);
    AddReading("2024-03-05 08:00:01", {"20.5", "30.1"});
    AddReading("2024-03-05 08:00:02", {"21.5", ""});
    AddReading("2024-03-05 08:00:03", {"19.5", "32.3"});
    std::string error;
    // Passing true records A's end together with its fields, so A's end is the pinned clock's
    // time, not its last reading.
    ASSERT_TRUE(KeepLatestReportFields(archive_, db(), Fields("a"), true, &error, clock_)) << error;
    // B's start archives A's three newdata rows; B has two modules and two decimals, so its
    // readings show two decimal places.
    const TestStartResult b = StartNewTest(archive_, db(), Start("2024-03-05 09:00:00", 2, 2));
    ASSERT_TRUE(b.started) << b.message;
    EXPECT_EQ(b.archived_rows, 3);
    AddReading("2024-03-05 09:00:01", {"1.25"});
    AddReading("2024-03-05 09:00:02", {"1.75"});
  }
};

// A fresh file gets both archive tables, empty, and the incremental auto-vacuum mode that deletion
// relies on to shrink the file.
TEST_F(ArchiveTest, NewFileGetsTheTablesAndIncrementalVacuum) {
  StartDatabase();
  EXPECT_TRUE(archive_.Usable());
  EXPECT_EQ(archive_.Problem(), "");
  // SQLite reports incremental auto-vacuum as 2 (0 is none, 1 is full).
  EXPECT_EQ(Scalar("pragma auto_vacuum"), "2");
  EXPECT_EQ(Count("archived_test"), 0);
  EXPECT_EQ(Count("archived_reading"), 0);
  EXPECT_TRUE(List().empty());
  // Start-up again on the same file changes nothing.
  CreateTables(db(), archive_);
  EXPECT_TRUE(archive_.Usable());
  EXPECT_EQ(Count("archived_test"), 0);
}

// After TwoTests newdata holds only B's two readings and archived_reading holds A's three.
TEST_F(ArchiveTest, EachStartKeepsThePreviousTestWithItsRowsAndFields) {
  StartDatabase();
  TwoTests();
  EXPECT_EQ(Count("newdata"), 2);
  EXPECT_EQ(Count("archived_reading"), 3);

  const std::vector<ArchivedTest> tests = List();
  ASSERT_EQ(tests.size(), 2u);
  const ArchivedTest& b = tests[0];
  const ArchivedTest& a = tests[1];
  EXPECT_TRUE(b.latest);
  EXPECT_EQ(b.rows, 2);
  EXPECT_EQ(b.started, "2024-03-05 09:00:00");
  // With no end recorded the end is B's last reading time, 09:00:02.
  EXPECT_EQ(b.ended, "2024-03-05 09:00:02");  // no end recorded yet: the last reading
  EXPECT_EQ(b.module_count, 2);
  EXPECT_EQ(b.decimals, 2);

  EXPECT_FALSE(a.latest);
  EXPECT_LT(a.id, b.id);
  EXPECT_EQ(a.rows, 3);
  EXPECT_EQ(a.started, "2024-03-05 08:00:00");
  // The end recorded with the fields is the pinned clock's now, before the last reading's
  // time here: the later of the two counts.
  EXPECT_EQ(a.ended, "2024-03-05 09:07:02");
  // From 08:00:00 to 09:07:02 is 1 h, 7 min and 2 s, which gives 3600 + 420 + 2 = 3722 seconds.
  EXPECT_EQ(a.DurationSeconds(), 3600 + 7 * 60 + 2);
  EXPECT_EQ(a.module_count, 1);
  EXPECT_EQ(a.decimals, 1);
  EXPECT_EQ(a.sensor_types[1], "J");
  EXPECT_EQ(a.instrument_number, "SN-7");
  EXPECT_EQ(a.instrument_model, "TC-64");
  EXPECT_EQ(a.fields, Fields("a"));

  // Rows as stored: times, values, the missing value missing.
  EXPECT_EQ(Scalar("select group_concat(seq || '|' || time || '|' || val1 || '|' || "
                   "coalesce(val2, 'null'), ';') from archived_reading"),
            "1|2024-03-05 08:00:01|20.5|30.1;2|2024-03-05 08:00:02|21.5|null;"
            "3|2024-03-05 08:00:03|19.5|32.3");
  // Values are stored as REAL, not the text they were inserted from.
  EXPECT_EQ(Scalar("select typeof(val1) from archived_reading limit 1"), "real");

  ArchivedTest read;
  std::string error;
  ASSERT_TRUE(ReadTest(archive_, db(), a.id, &read, &error)) << error;
  EXPECT_EQ(read.fields, a.fields);
  ASSERT_TRUE(ReadTest(archive_, db(), b.id, &read, &error)) << error;
  EXPECT_TRUE(read.latest);
  EXPECT_EQ(read.rows, 2);
  // An unknown id fails, and the error names that id.
  EXPECT_FALSE(ReadTest(archive_, db(), b.id + 100, &read, &error));
  EXPECT_NE(error.find(std::to_string(b.id + 100)), std::string::npos);
}

// Starting again before any reading archives nothing: archived_id 0 means no test was kept, and
// only the new latest row exists.
TEST_F(ArchiveTest, ATestWithoutReadingsIsNotKept) {
  StartDatabase();
  ASSERT_TRUE(StartNewTest(archive_, db(), Start("2024-03-05 08:00:00")).started);
  EXPECT_TRUE(List().empty());  // the latest test has no readings yet: not listed
  const TestStartResult second = StartNewTest(archive_, db(), Start("2024-03-05 08:10:00"));
  ASSERT_TRUE(second.started);
  EXPECT_EQ(second.archived_id, 0);
  EXPECT_EQ(Count("archived_test"), 1);  // only the new latest row
  EXPECT_EQ(Scalar("select latest from archived_test"), "1");
}

// Fields kept at the start leave the end as the last reading; kept again with the end flag, they
// replace the earlier ones and set the end to the pinned clock.
TEST_F(ArchiveTest, ReportFieldsKeptAtStartAtTheEndAndUpdatedLater) {
  StartDatabase();
  ASSERT_TRUE(StartNewTest(archive_, db(), Start("2024-03-05 08:00:00")).started);
  AddReading("2024-03-05 08:00:01", {"20"});
  std::string error;
  ASSERT_TRUE(KeepLatestReportFields(archive_, db(), Fields("start"), false, &error, clock_));
  std::vector<ArchivedTest> tests = List();
  ASSERT_EQ(tests.size(), 1u);
  EXPECT_EQ(tests[0].fields, Fields("start"));
  EXPECT_EQ(tests[0].ended, "2024-03-05 08:00:01");
  ASSERT_TRUE(KeepLatestReportFields(archive_, db(), Fields("end"), true, &error, clock_));
  tests = List();
  EXPECT_EQ(tests[0].fields, Fields("end"));
  EXPECT_EQ(tests[0].ended, "2024-03-05 09:07:02");

  // A report made afterwards with fields typed after the stop.
  ASSERT_TRUE(UpdateReportFields(archive_, db(), tests[0].id, Fields("later"), &error)) << error;
  EXPECT_EQ(List()[0].fields, Fields("later"));
  // An unknown id fails and leaves the stored fields unchanged.
  EXPECT_FALSE(UpdateReportFields(archive_, db(), tests[0].id + 1, Fields("x"), &error));
  EXPECT_EQ(List()[0].fields, Fields("later"));
}

// Report fields live in column 1 of the channel list, rows 0 to 9: row 0 is the report number, row
// 5 the test info and row 9 the ambient humidity.
TEST_F(ArchiveTest, ChannelListFieldsRoundTrip) {
  ChannelList list;
  list.LayOut(1);
  for (int row = 0; row < 10; ++row) list.SetCell(1, row, "r" + std::to_string(row));
  const ReportFields f = ReportFieldsFrom(list);
  EXPECT_EQ(f.report_number, "r0");
  EXPECT_EQ(f.test_info, "r5");
  EXPECT_EQ(f.ambient_humidity, "r9");
  ChannelList other;
  PutReportFields(f, &other);
  EXPECT_EQ(ReportFieldsFrom(other), f);
  // Writing the fields back touches only rows 0 to 9 of that column.
  EXPECT_EQ(other.Cell(1, 10), "");  // rows past the fields untouched
}

// Builds a file with the archive tables dropped and five readings in newdata, then checks that
// start-up takes those rows as the latest test.
TEST_F(ArchiveTest, DatabaseOlderThanTheArchiveKeepsItsRowsAsTheLatestTest) {
  // A file as a program without the archive left it: three tables, a test in newdata.
  CreateTables(db(), archive_);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(DatabaseFileIn(AppDir()).c_str(), &db), SQLITE_OK);
    // Both archive tables go, leaving the program's own tables and newdata.
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE archived_test; DROP TABLE archived_reading;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    std::string sql;
    for (int i = 1; i <= 5; ++i) {
      sql += "INSERT INTO newdata(dtime2, val1, val9, val10) VALUES ('2024-03-01 10:00:0" +
             std::to_string(i) + "', " + std::to_string(i) + ", 2, NULL);";
    }
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  archive_.Set(false, "");
  StartDatabase();
  ASSERT_TRUE(archive_.Usable());
  EXPECT_EQ(Count("archived_reading"), 0);  // created empty
  std::vector<ArchivedTest> tests = List();
  ASSERT_EQ(tests.size(), 1u);
  EXPECT_TRUE(tests[0].latest);
  EXPECT_EQ(tests[0].rows, 5);
  // Readings in channel 9 imply a second module of eight channels, so the module count comes out
  // as 2 even though channel 10 is NULL; started is the first reading's time.
  EXPECT_EQ(tests[0].module_count, 2);  // channel 9 has readings in the first row
  EXPECT_EQ(tests[0].instrument_number, "");
  EXPECT_EQ(tests[0].started, "2024-03-01 10:00:01");

  const TestStartResult next = StartNewTest(archive_, db(), Start("2024-03-05 08:00:00"));
  ASSERT_TRUE(next.started);
  // The next start archives those five rows under the latest test's own id, and their end is the
  // last reading, 10:00:05.
  EXPECT_EQ(next.archived_id, tests[0].id);
  EXPECT_EQ(next.archived_rows, 5);
  tests = List();
  ASSERT_EQ(tests.size(), 1u);  // the new test has no readings yet
  EXPECT_FALSE(tests[0].latest);
  EXPECT_EQ(tests[0].ended, "2024-03-01 10:00:05");
  EXPECT_EQ(Count("newdata"), 0);
}

// Archiving 302 rows needs more than two free pages, so the start is refused and both newdata and
// the archive stay as they were.
TEST_F(ArchiveTest, FullDiskLeavesNewdataAndTheArchiveAsTheyWere) {
  StartDatabase();
  TwoTests();
  for (int i = 0; i < 300; ++i) {
    AddReading("2024-03-05 09:01:00", std::vector<std::string>(64, "12.5"));
  }
  const long long pages = std::stoll(Scalar("pragma page_count"));
  // Caps the file two pages above its current size.
  archive_.max_pages = pages + 2;
  const TestStartResult r = StartNewTest(archive_, db(), Start("2024-03-05 10:00:00"));
  EXPECT_FALSE(r.started);
  EXPECT_NE(r.message.find("磁盘空间不足"), std::string::npos) << r.message;
  EXPECT_NE(r.message.find("本次测试未开始"), std::string::npos);
  // 2 readings from B plus the 300 added.
  EXPECT_EQ(Count("newdata"), 302);
  EXPECT_EQ(Count("archived_reading"), 3);
  const std::vector<ArchivedTest> tests = List();
  ASSERT_EQ(tests.size(), 2u);
  EXPECT_TRUE(tests[0].latest);
  EXPECT_EQ(tests[0].rows, 302);

  // With the cap lifted the same start succeeds and archives all 302 rows.
  archive_.max_pages = 0;  // room again: the next start keeps it
  const TestStartResult again = StartNewTest(archive_, db(), Start("2024-03-05 10:00:00"));
  ASSERT_TRUE(again.started) << again.message;
  EXPECT_EQ(again.archived_rows, 302);
}

// One way to corrupt an archive table: a name for the test suffix and the SQL that does the
// damage.
struct DamageCase {
  const char* name;
  const char* sql;
};

class DamagedArchiveTest : public ArchiveTest,
                           public ::testing::WithParamInterface<DamageCase> {};

// Each damaged shape must leave the archive unusable with a reason and a logged exception, while
// starting and storing tests still work.
TEST_P(DamagedArchiveTest, DisablesTheArchiveButNotTheProgram) {
  CreateTables(db(), archive_);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(DatabaseFileIn(AppDir()).c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, GetParam().sql, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    ASSERT_EQ(sqlite3_exec(db, "INSERT INTO newdata(dtime2, val1) VALUES ('2024-03-01', 1)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  archive_.Set(false, "");
  ASSERT_NO_THROW(StartDatabase());
  EXPECT_FALSE(archive_.Usable());
  EXPECT_NE(archive_.Problem().find("测试档案无法使用"), std::string::npos) << archive_.Problem();
  // The damage is also written to the log.
  EXPECT_FALSE(LogLines("Except").empty());

  std::vector<ArchivedTest> tests;
  std::string error;
  EXPECT_FALSE(ListTests(archive_, db(), &tests, &error));
  EXPECT_EQ(error, archive_.Problem());
  // The test still starts and stores as without the archive.
  const TestStartResult r = StartNewTest(archive_, db(), Start("2024-03-05 08:00:00"));
  EXPECT_TRUE(r.started) << r.message;
  // The start still empties newdata, as it does without an archive, and readings still go in.
  EXPECT_EQ(Count("newdata"), 0);
  AddReading("2024-03-05 08:00:01", {"20"});
  EXPECT_EQ(Count("newdata"), 1);
  EXPECT_TRUE(KeepLatestReportFields(archive_, db(), Fields("x"), true, &error, clock_));
}

// Four shapes: a table with foreign columns, a reading table with too few value columns, a test
// table without its key, and a view in the table's place.
INSTANTIATE_TEST_SUITE_P(
    Shapes, DamagedArchiveTest,
    ::testing::Values(
        DamageCase{"ForeignReadingTable",
                   "DROP TABLE archived_reading; CREATE TABLE archived_reading (a, b, c)"},
        DamageCase{"MissingValueColumn",
                   "DROP TABLE archived_reading; CREATE TABLE archived_reading (test_id INTEGER, "
                   "seq INTEGER, time TEXT, val1 REAL, PRIMARY KEY (test_id, seq))"},
        DamageCase{"TestTableWithoutItsKey",
                   "DROP TABLE archived_test; CREATE TABLE archived_test (id INTEGER, latest "
                   "INTEGER, started TEXT)"},
        DamageCase{"ReadingTableIsAView",
                   "DROP TABLE archived_reading; CREATE VIEW archived_reading AS SELECT 1 AS x"}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

// The archived test's grid, per-channel statistics and report content, read from archived_reading
// for A and from newdata for B.
TEST_F(ArchiveTest, DataTableCellsStatisticsAndReport) {
  StartDatabase();
  TwoTests();
  const std::vector<ArchivedTest> tests = List();
  const ArchivedTest& b = tests[0];
  const ArchivedTest& a = tests[1];

  TestGridRows grid(db(), a);
  // 66 columns: the sequence number, the time and 64 channels; 4 rows: the heading row and A's
  // three readings.
  EXPECT_EQ(grid.ColumnCount(), 66);
  EXPECT_EQ(grid.RowCount(), 4);  // as the window's table: the headings and one row a reading
  std::vector<std::string> cells;
  // Cells come back row by row, so row r, column c is cells[r * 66 + c].
  grid.Read(0, 4, &cells);
  ASSERT_EQ(cells.size(), 4u * 66);
  EXPECT_EQ(cells[0], "序号");
  EXPECT_EQ(cells[1], "时间/通道");
  EXPECT_EQ(cells[2], "CH1");
  EXPECT_EQ(cells[9], "CH8");
  // Channels past the test's eight have an empty heading.
  EXPECT_EQ(cells[10], "");
  EXPECT_EQ(cells[66 + 0], "1");
  EXPECT_EQ(cells[66 + 1], "2024-03-05 08:00:01");
  EXPECT_EQ(cells[66 + 2], "20.5");
  EXPECT_EQ(cells[2 * 66 + 3], "");  // missing stays empty
  EXPECT_EQ(cells[3 * 66 + 3], "32.3");
  // Read again from an earlier row, and past the readings.
  grid.Read(2, 3, &cells);
  EXPECT_EQ(cells[0], "2");
  EXPECT_EQ(cells[66 + 0], "3");
  EXPECT_EQ(cells[2 * 66 + 0], "");
  EXPECT_EQ(grid.Error(), "");

  TestGridRows latest(db(), b);
  latest.Read(1, 1, &cells);
  // B has two decimals, so 1.25 is shown as stored.
  EXPECT_EQ(cells[2], "1.25");  // two decimals for this test

  std::vector<std::string> stats;
  std::string error;
  // One entry per channel of the test's modules, 8 for A and 16 for B, each as max, min and mean,
  // in the statistics' two decimals.
  ASSERT_TRUE(TestStatistics(db(), a, &stats, &error)) << error;
  ASSERT_EQ(stats.size(), 8u);
  // Channel 1 read 20.5, 21.5 and 19.5: max 21.50, min 19.50, mean 61.5 / 3 = 20.50. Channel 2
  // averages only its two readings, (30.1 + 32.3) / 2 = 31.20.
  EXPECT_EQ(stats[0], "21.50,19.50,20.50");
  EXPECT_EQ(stats[1], "32.30,30.10,31.20");  // the mean of the readings it has
  EXPECT_EQ(stats[2], "");
  ASSERT_TRUE(TestStatistics(db(), b, &stats, &error)) << error;
  ASSERT_EQ(stats.size(), 16u);
  EXPECT_EQ(stats[0], "1.75,1.25,1.50");

  // The report takes its fields by index from A's Fields("a"): product number is field 1, test
  // time field 6 and humidity field 9. The statistics are passed in as given.
  CompanyInfo company;
  company.lines[0] = "公司";
  const TestReportContent content = ReportContentOf(a, {"1,2,3", "4,5,6"}, company);
  EXPECT_EQ(content.module_count, 1);
  EXPECT_EQ(content.product_number, "a1");
  EXPECT_EQ(content.ambient_humidity, "a9");
  EXPECT_EQ(content.test_time, "a6");
  ASSERT_EQ(content.statistics.size(), 8u);
  EXPECT_EQ(content.statistics[1], "4,5,6");
  EXPECT_EQ(content.statistics[2], "");
  EXPECT_EQ(content.company.lines[0], "公司");
}

// The detail export writes A's grid through the same export as the window, missing values as empty
// cells.
TEST_F(ArchiveTest, DetailExportOfAnArchivedTestWritesItsRows) {
  StartDatabase();
  TwoTests();
  const ArchivedTest a = List()[1];
  TestGridRows grid(db(), a);
  StatusRecorder status;
  const ExportResult result = ExportTestDetail(dir_, clock_, grid, status);
  ASSERT_EQ(result.end, ExportResult::kDone) << result.error;
  std::ifstream in(result.file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string csv = text.str();
  EXPECT_NE(csv.find("序号,时间/通道,CH1,CH2,"), std::string::npos);
  EXPECT_NE(csv.find("2,2024-03-05 08:00:02,21.5,,"), std::string::npos);
  // The heading row and the three readings, with no empty row after them.
  EXPECT_EQ(result.rows, 4);  // no empty row after the readings
}

// Points come from the archive for A; a missing value gives no point, so channel 2 has two points
// and channel 3 none.
TEST_F(ArchiveTest, ChartReadsAnArchivedTestThroughThePointSource) {
  StartDatabase();
  TwoTests();
  const std::vector<ArchivedTest> tests = List();
  ChartData chart;
  ASSERT_TRUE(chart.Start(TestChartSource(db(), tests[1]), tests[1].ChannelCount()));
  chart.ReadAll();
  double t1 = 0;
  ASSERT_TRUE(LocalTimeToEpoch("2024-03-05 08:00:01", &t1));
  EXPECT_EQ(chart.Curve(1).Points(),
            (std::vector<ChartPoint>{{t1, 20.5}, {t1 + 1, 21.5}, {t1 + 2, 19.5}}));
  EXPECT_EQ(chart.Curve(2).Points(), (std::vector<ChartPoint>{{t1, 30.1}, {t1 + 2, 32.3}}));
  EXPECT_TRUE(chart.Curve(3).Empty());
  // Zooming reads the range again from the same source.
  chart.StartDetail(t1 + 1, t1 + 2);
  chart.ReadAll();
  EXPECT_TRUE(chart.DetailReady());

  // The latest test is newdata, growing.
  ASSERT_TRUE(chart.Start(TestChartSource(db(), tests[0]), tests[0].ChannelCount()));
  // The latest test's source is newdata, so a reading added later appears after ReadNew and a
  // further ReadAll.
  chart.ReadAll();
  EXPECT_EQ(chart.Curve(1).Points().size(), 2u);
  AddReading("2024-03-05 09:00:03", {"1.5"});
  chart.ReadNew();
  chart.ReadAll();
  EXPECT_EQ(chart.Curve(1).Points().size(), 3u);
}

// Deletes the two archived tests, one with 2000 readings of 64 channels so its pages are many, and
// checks that the file shrinks.
TEST_F(ArchiveTest, DeletingTestsRemovesTheirRowsAndGivesTheSpaceBack) {
  StartDatabase();
  TwoTests();
  // A bigger test, archived, so that its deletion frees many pages.
  for (int i = 0; i < 2000; ++i) {
    AddReading("2024-03-05 09:30:00", std::vector<std::string>(64, "33.3"));
  }
  ASSERT_TRUE(StartNewTest(archive_, db(), Start("2024-03-05 11:00:00")).started);
  AddReading("2024-03-05 11:00:01", {"5"});
  std::vector<ArchivedTest> tests = List();
  ASSERT_EQ(tests.size(), 3u);
  const long long file_before = std::stoll(Scalar("pragma page_count"));

  DeleteResult result;
  std::string error;
  // The latest test and an unknown id are refused; nothing is deleted then.
  EXPECT_FALSE(DeleteTests(archive_, db(), {tests[1].id, tests[0].id}, &result, &error));
  EXPECT_NE(error.find("最新的测试"), std::string::npos) << error;
  EXPECT_FALSE(DeleteTests(archive_, db(), {tests[1].id, 999}, &result, &error));
  EXPECT_EQ(List().size(), 3u);

  ASSERT_TRUE(DeleteTests(archive_, db(), {tests[1].id, tests[2].id}, &result, &error)) << error;
  EXPECT_EQ(result.tests, 2);
  // B's 2 + 2000 readings and A's 3.
  EXPECT_EQ(result.readings, 2002 + 3);
  EXPECT_TRUE(result.space_returned);
  // 2000 readings of 64 values must free more than 2000 * 500 = 1,000,000 bytes.
  EXPECT_GT(result.bytes_freed, 2000 * 500);
  // An empty freelist after deletion shows every freed page was handed back to the file system.
  EXPECT_EQ(Scalar("pragma freelist_count"), "0");
  EXPECT_LT(std::stoll(Scalar("pragma page_count")), file_before);
  EXPECT_EQ(Count("archived_reading"), 0);
  tests = List();
  ASSERT_EQ(tests.size(), 1u);
  EXPECT_TRUE(tests[0].latest);
}

}  // namespace
}  // namespace tcs
