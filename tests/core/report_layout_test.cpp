// The test report: its layout read back cell by cell for 8, 2 and 0 modules, the content taken
// from the channel list and from an archived test alike, the file's name and folder, and what a
// failure leaves and says.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_report.h"
#include "grids/report_content.h"
#include "reports/company_info.h"
#include "reports/export_dir.h"
#include "reports/test_report.h"
#include "tests/core/file_size_limit.h"
#include "tests/core/log_fixture.h"
#include "tests/core/xlsx_fixture.h"

namespace tcs {
namespace {

namespace fs = std::filesystem;

constexpr long long kEmuPerPoint = 12700;

std::string Address(int row, int column) {
  return std::string(1, 'A' + column - 1) + std::to_string(row);
}

class TestReportTest : public LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    picture_ = ChartPicturePath(dir_);
    xlsx::WriteBytes(picture_, xlsx::MakeBmp(640, 480));
  }

  // A channel list as the window holds it after a test of that many modules.
  static ChannelList List(int modules) {
    ChannelList list;
    list.LayOut(modules);
    const char* values[] = {"R-7",     "SN-001", "TX-8", "厂家", "张三", "", "2024-03-05 09:00:00",
                            "巡检仪A", "25.0℃",  "60%"};
    for (int row = 0; row < 10; ++row) list.SetCell(1, row, values[row]);
    for (int k = 0; k < 8 * modules; ++k) {
      list.SetCell(1, 11 + k,
                   std::to_string(30 + k) + ".5," + std::to_string(20 + k) + ".1," +
                       std::to_string(25 + k) + ".3");
    }
    return list;
  }

  static CompanyInfo Company() {
    CompanyInfo c;
    c.lines = {"某某公司", "某路 1 号", "010-1234", "www.example.cn"};
    return c;
  }

  TestReportResult Write(const TestReportContent& content) {
    return WriteTestReport(dir_, now_, content, picture_);
  }

  std::string picture_;
};

TEST_F(TestReportTest, ContentComesFromTheChannelList) {
  const TestReportContent c = ReportContentFrom(List(2), Company(), 2);
  EXPECT_EQ(c.report_number, "R-7");
  EXPECT_EQ(c.product_number, "SN-001");
  EXPECT_EQ(c.product_model, "TX-8");
  EXPECT_EQ(c.manufacturer, "厂家");
  EXPECT_EQ(c.operator_name, "张三");
  EXPECT_EQ(c.test_time, "2024-03-05 09:00:00");
  EXPECT_EQ(c.test_device, "巡检仪A");
  EXPECT_EQ(c.ambient_temperature, "25.0℃");
  EXPECT_EQ(c.ambient_humidity, "60%");
  EXPECT_EQ(c.module_count, 2);
  ASSERT_EQ(c.statistics.size(), 16u);
  EXPECT_EQ(c.statistics[0], "30.5,20.1,25.3");
  EXPECT_EQ(c.statistics[15], "45.5,35.1,40.3");
  EXPECT_EQ(c.company.lines, Company().lines);
  // A module count outside 0..8 is held to it.
  EXPECT_EQ(ReportContentFrom(List(8), Company(), 9).statistics.size(), 64u);
  EXPECT_EQ(ReportContentFrom(List(0), Company(), -1).module_count, 0);
}

// An archived test's report shows what the window's channel list shows for the same fields and
// statistics: the archive fills the content itself, the window reads it from the grid.
TEST_F(TestReportTest, ArchivedTestGivesTheContentItsChannelListWould) {
  const auto texts = [](const TestReportContent& c) {
    std::vector<std::string> all = {c.report_number, c.product_number, c.product_model,
                                    c.manufacturer, c.operator_name, c.test_time,
                                    c.test_device, c.ambient_temperature, c.ambient_humidity,
                                    std::to_string(c.module_count)};
    all.insert(all.end(), c.company.lines.begin(), c.company.lines.end());
    for (size_t k = 0; k < c.statistics.size(); ++k) all.push_back("s" + c.statistics[k]);
    for (size_t k = 0; k < c.captions.size(); ++k) all.push_back("c" + c.captions[k]);
    return all;
  };
  // (module count, statistics given, decimals, the alarm values' decimals)
  const struct {
    int modules, stats, decimals, places;
  } cases[] = {{2, 16, 1, 1}, {2, 5, 2, 2}, {8, 64, 0, -1}, {9, 70, 1, 1}, {0, 3, 3, -1},
               {-1, 0, 2, 2}};
  for (const auto& k : cases) {
    ArchivedTest test;
    test.module_count = k.modules;
    test.decimals = k.decimals;
    for (int f = 0; f < ReportFields::kCount; ++f) test.fields.Field(f) = "f" + std::to_string(f);
    std::vector<std::string> stats;
    for (int n = 0; n < k.stats; ++n) stats.push_back(std::to_string(n) + ",1,2");

    ChannelList list;
    list.LayOut(k.modules);
    PutReportFields(test.fields, &list);
    for (int n = 0; n < k.stats && n < 64; ++n) list.SetCell(1, 11 + n, stats[n]);

    const TestReportContent archived = ReportContentOf(test, stats, Company());
    EXPECT_EQ(texts(archived), texts(ReportContentFrom(list, Company(), k.modules))) << k.modules;
    EXPECT_EQ(archived.places, k.places) << k.decimals;
    EXPECT_EQ(archived.module_count, std::clamp(k.modules, 0, 8));
  }
}

class TestReportLayoutTest : public TestReportTest, public ::testing::WithParamInterface<int> {};

TEST_P(TestReportLayoutTest, SheetReadsBackAsTheLayout) {
  const int modules = GetParam();
  const TestReportResult result = Write(ReportContentFrom(List(modules), Company(), modules));
  ASSERT_EQ(result.outcome, TestReportResult::kDone) << result.error;
  // The report number names the file too.
  EXPECT_EQ(result.path, dir_ + "导出数据/20240305090702_测试报告_R-7.xls");
  EXPECT_EQ(TestReportMessage(result), "导出测试报告成功\n文件: " + result.path);
  const xlsx::Sheet s = xlsx::ReadSheet(result.path);
  ASSERT_TRUE(s.read);

  for (int c = 1; c <= 8; ++c) EXPECT_EQ(s.column_widths.at(c), 10.7109375) << c;  // width 10
  EXPECT_EQ(s.column_widths.size(), 8u);
  ASSERT_EQ(s.row_heights.size(), 1u);
  EXPECT_NEAR(s.row_heights.at(5), 240.0 / 7, 1e-9);

  EXPECT_EQ(s.merges,
            (std::vector<std::string>{"A1:H1", "A2:H2", "A3:H3", "A4:H4", "A5:H5", "A6:H6",
                                      "A23:H24", "A51:B51", "C51:D51", "E51:F51", "G51:H51",
                                      "A52:B52", "C52:D52", "E52:F52", "G52:H52"}));

  const char* company[] = {"公司名称：某某公司", "公司地址：某路 1 号", "公司电话：010-1234",
                           "公司网址：www.example.cn"};
  for (int r = 1; r <= 4; ++r) {
    EXPECT_EQ(s.At(Address(r, 1)).text, company[r - 1]);
    for (int c = 1; c <= 8; ++c) {
      const xlsx::Cell& cell = s.At(Address(r, c));
      EXPECT_EQ(cell.font_size, 9) << Address(r, c);
      EXPECT_FALSE(cell.centred) << Address(r, c);
      EXPECT_FALSE(cell.thin_all_round) << Address(r, c);
    }
  }
  EXPECT_EQ(s.At("A5").text, "巡检仪A温度巡检仪测试报告");
  EXPECT_EQ(s.At("A6").text, "数值图(Max,Min,Ave)");
  for (int c = 1; c <= 8; ++c) {
    EXPECT_EQ(s.At(Address(5, c)).font_name, "黑体");
    EXPECT_EQ(s.At(Address(5, c)).font_size, 15);
    EXPECT_EQ(s.At(Address(6, c)).font_size, 11);  // the default font
  }

  // The value map: every cell of A5:H22 centred with thin lines all round; module m's labels in
  // row 7 + 2m, its statistics in size 6 below; rows past the last module empty.
  for (int r = 5; r <= 22; ++r) {
    for (int c = 1; c <= 8; ++c) {
      const std::string at = Address(r, c);
      const xlsx::Cell& cell = s.At(at);
      EXPECT_TRUE(cell.centred) << at;
      EXPECT_TRUE(cell.thin_all_round) << at;
      if (r < 7) continue;
      const int m = (r - 7) / 2;
      const int channel = 8 * m + c;
      if (m >= modules) {
        EXPECT_EQ(cell.text, "") << at;
        EXPECT_EQ(cell.font_size, 11) << at;
      } else if ((r - 7) % 2 == 0) {
        EXPECT_EQ(cell.text, "CH" + std::to_string(channel)) << at;
        EXPECT_EQ(cell.font_size, 11) << at;
      } else {
        EXPECT_EQ(cell.text, std::to_string(29 + channel) + ".5," + std::to_string(19 + channel) +
                                 ".1," + std::to_string(24 + channel) + ".3")
            << at;
        EXPECT_EQ(cell.font_size, 6) << at;
      }
    }
  }
  EXPECT_EQ(s.At("A23").text, "曲线图");
  for (int c = 1; c <= 8; ++c) {
    EXPECT_TRUE(s.At(Address(23, c)).centred);
    EXPECT_TRUE(s.At(Address(24, c)).centred);
    EXPECT_FALSE(s.At(Address(23, c)).thin_all_round);
  }

  // The chart inside A25:H50, 1 point in (a whole pixel), 2 points smaller than the block.
  ASSERT_EQ(s.pictures.size(), 1u);
  const xlsx::Picture& p = s.pictures[0];
  EXPECT_EQ(p.from_col, 0);
  EXPECT_EQ(p.from_row, 24);
  EXPECT_EQ(p.from_col_off, 9525);
  EXPECT_EQ(p.from_row_off, 9525);
  EXPECT_EQ(p.cx, (8 * 56.25 - 2) * kEmuPerPoint);
  EXPECT_EQ(p.cy, (26 * 15 - 2) * kEmuPerPoint);
  EXPECT_EQ(p.to_col, 7);
  EXPECT_EQ(p.to_row, 49);
  EXPECT_EQ(s.media, "xl/media/image1.bmp\n");

  const std::map<std::string, std::string> info = {
      {"A51", "产品型号:TX-8"},    {"C51", "产品编号:SN-001"},
      {"E51", "生产厂家:厂家"},    {"G51", "操作人员:张三"},
      {"A52", "环境温度:25.0℃"},   {"C52", "环境湿度:60%"},
      {"E52", "测试设备:巡检仪A"}, {"G52", "测试时间:2024-03-05 09:00:00"}};
  for (int r = 51; r <= 52; ++r) {
    for (int c = 1; c <= 8; ++c) {
      const std::string at = Address(r, c);
      auto it = info.find(at);
      EXPECT_EQ(s.At(at).text, it == info.end() ? "" : it->second) << at;
      EXPECT_EQ(s.At(at).font_size, 9) << at;
      EXPECT_FALSE(s.At(at).centred) << at;
    }
  }
  // Nothing else on the sheet.
  for (const auto& [at, cell] : s.cells) {
    const int row = std::stoi(at.substr(1));
    EXPECT_TRUE(at[0] >= 'A' && at[0] <= 'H' && ((row >= 1 && row <= 24) || row == 51 || row == 52))
        << at;
  }

  // The report number at the right of the page header, above the company lines.
  EXPECT_EQ(s.odd_header, "&R报告编号:R-7");
  // Printed on one A4 page, portrait.
  EXPECT_TRUE(s.fit_to_page);
  EXPECT_EQ(xlsx::Attr(s.page_setup, "paperSize"), "9");
  EXPECT_EQ(xlsx::Attr(s.page_setup, "orientation"), "portrait");
}

INSTANTIATE_TEST_SUITE_P(Modules, TestReportLayoutTest, ::testing::Values(8, 2, 0));

TEST_F(TestReportTest, EmptyFieldsLeaveTheCaptionsAlone) {
  ChannelList list;
  list.LayOut(1);
  const TestReportResult result = Write(ReportContentFrom(list, CompanyInfo(), 1));
  ASSERT_EQ(result.outcome, TestReportResult::kDone) << result.error;
  const xlsx::Sheet s = xlsx::ReadSheet(result.path);
  EXPECT_EQ(s.At("A1").text, "公司名称：");
  EXPECT_EQ(s.At("A4").text, "公司网址：");
  EXPECT_EQ(s.At("A5").text, "温度巡检仪测试报告");
  EXPECT_EQ(s.At("A7").text, "CH1");
  EXPECT_EQ(s.At("A8").text, "");
  EXPECT_EQ(s.At("A51").text, "产品型号:");
  EXPECT_EQ(s.At("G52").text, "测试时间:");
  EXPECT_EQ(s.odd_header, "") << "no report number, no header";
}

// The report number as typed: an ampersand is printed as one (not taken as a header code); a
// number longer than a header holds leaves the report incomplete, and says so.
TEST_F(TestReportTest, ReportNumberIsPrintedAsTyped) {
  ChannelList list = List(1);
  list.SetCell(1, 0, "A&B 2024/03");
  TestReportResult result = Write(ReportContentFrom(list, Company(), 1));
  ASSERT_EQ(result.outcome, TestReportResult::kDone) << result.error;
  EXPECT_EQ(xlsx::ReadSheet(result.path).odd_header, "&R报告编号:A&&B 2024/03");

  list.SetCell(1, 0, std::string(300, '9'));
  result = Write(ReportContentFrom(list, Company(), 1));
  EXPECT_EQ(result.outcome, TestReportResult::kIncomplete);
  EXPECT_NE(TestReportMessage(result).find("不完整"), std::string::npos);
  EXPECT_EQ(xlsx::ReadSheet(result.path).At("A5").text, "巡检仪A温度巡检仪测试报告");
}

TEST_F(TestReportTest, CompanyLinesShowWhatIsInMemory) {
  // Saved in the dialog: trimmed in memory; read at the next start-up: with the blanks.
  CompanyInfo info;
  std::string error;
  ASSERT_TRUE(SaveCompanyInfo(dir_, {" 某某 公司 ", "  地址", "电话\t", " "}, &info, &error));
  TestReportResult result = Write(ReportContentFrom(List(1), info, 1));
  xlsx::Sheet s = xlsx::ReadSheet(result.path);
  EXPECT_EQ(s.At("A1").text, "公司名称：某某 公司");
  EXPECT_EQ(s.At("A2").text, "公司地址：地址");
  EXPECT_EQ(s.At("A3").text, "公司电话：电话");
  EXPECT_EQ(s.At("A4").text, "公司网址：");

  CompanyInfo restarted;
  ASSERT_TRUE(LoadCompanyInfo(dir_, &restarted, &error));
  result = Write(ReportContentFrom(List(1), restarted, 1));
  s = xlsx::ReadSheet(result.path);
  EXPECT_EQ(s.At("A1").text, "公司名称： 某某 公司 ");
  EXPECT_EQ(s.At("A2").text, "公司地址：  地址");
  EXPECT_EQ(s.At("A3").text, "公司电话：电话\t");
  EXPECT_EQ(s.At("A4").text, "公司网址： ");
}

TEST_F(TestReportTest, SameSecondTakesTheNextNameAndTheFolderIsMadeWhenMissing) {
  EXPECT_FALSE(fs::exists(ExportDir(dir_)));
  TestReportResult first = Write(ReportContentFrom(List(1), Company(), 1));
  ASSERT_EQ(first.outcome, TestReportResult::kDone) << first.error;
  ChannelList other = List(1);
  other.SetCell(1, 7, "second");
  TestReportResult second = Write(ReportContentFrom(other, Company(), 1));
  ASSERT_EQ(second.outcome, TestReportResult::kDone) << second.error;
  EXPECT_EQ(first.path, dir_ + "导出数据/20240305090702_测试报告_R-7.xls");
  EXPECT_EQ(second.path, dir_ + "导出数据/20240305090702_测试报告_R-7_2.xls");
  EXPECT_EQ(TestReportMessage(second), "导出测试报告成功\n文件: " + second.path);
  EXPECT_EQ(xlsx::ReadSheet(first.path).At("A5").text, "巡检仪A温度巡检仪测试报告");
  EXPECT_EQ(xlsx::ReadSheet(second.path).At("A5").text, "second温度巡检仪测试报告");
  EXPECT_EQ(std::distance(fs::directory_iterator(ExportDir(dir_)), fs::directory_iterator()), 2);

  PinClock({2025, 12, 31, 23, 59, 58, 999});
  EXPECT_EQ(Write(ReportContentFrom(List(1), Company(), 1)).path,
            dir_ + "导出数据/20251231235958_测试报告_R-7.xls");
}

TEST_F(TestReportTest, FailedContentCallStillSavesAndTheMessageSaysIncomplete) {
  xlsx::WriteBytes(picture_, "not a bitmap");
  const TestReportResult result = Write(ReportContentFrom(List(8), Company(), 8));
  ASSERT_EQ(result.outcome, TestReportResult::kIncomplete);
  EXPECT_NE(result.error.find(picture_), std::string::npos) << result.error;
  const std::string message = TestReportMessage(result);
  EXPECT_NE(message.find("不完整"), std::string::npos) << message;
  EXPECT_NE(message.find(result.path), std::string::npos) << message;
  EXPECT_NE(message.find(result.error), std::string::npos) << message;
  EXPECT_EQ(message.find("导出测试报告成功"), std::string::npos) << message;

  // Everything up to the picture is in the file; nothing after it.
  const xlsx::Sheet s = xlsx::ReadSheet(result.path);
  ASSERT_TRUE(s.read);
  EXPECT_EQ(s.At("A5").text, "巡检仪A温度巡检仪测试报告");
  EXPECT_EQ(s.At("H21").text, "CH64");
  EXPECT_EQ(s.At("A23").text, "曲线图");
  EXPECT_TRUE(s.pictures.empty());
  EXPECT_EQ(s.At("A51").text, "");
  EXPECT_TRUE(s.fit_to_page);
}

TEST_F(TestReportTest, NoFolderMeansNothingAndAFailedSaveIsAnError) {
  // A file where the folder should be: it cannot be made, nothing is written, the box says
  // which folder and why.
  xlsx::WriteBytes(ExportDir(dir_), "in the way");
  TestReportResult result = Write(ReportContentFrom(List(1), Company(), 1));
  EXPECT_EQ(result.outcome, TestReportResult::kNoFolder);
  EXPECT_EQ(TestReportMessage(result),
            "无法创建导出文件夹: " + ExportDir(dir_) + "\n原因: 同名的文件已存在");
  fs::remove(ExportDir(dir_));

  // A folder under the report's name is a name taken: the report takes the next one.
  fs::create_directories(TestReportPath(dir_, now_, "R-7"));
  result = Write(ReportContentFrom(List(1), Company(), 1));
  EXPECT_EQ(result.outcome, TestReportResult::kDone) << result.error;
  EXPECT_EQ(result.path, dir_ + "导出数据/20240305090702_测试报告_R-7_2.xls");
  EXPECT_TRUE(fs::is_directory(TestReportPath(dir_, now_, "R-7")));

  // A disk that fills up: the save fails with the error's own text, and leaves nothing.
  {
    FileSizeLimit full(1000);
    result = Write(ReportContentFrom(List(1), Company(), 1));
  }
  EXPECT_EQ(result.outcome, TestReportResult::kFailed);
  EXPECT_NE(result.error.find(dir_ + "导出数据/20240305090702_测试报告_R-7_3.xls"), std::string::npos)
      << result.error;
  EXPECT_EQ(TestReportMessage(result), result.error);
  EXPECT_EQ(std::distance(fs::directory_iterator(ExportDir(dir_)), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace tcs
