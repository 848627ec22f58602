// The test report: one sheet with the company lines, the title, the value map with each
// channel's maximum, minimum and average, the curve chart's picture and the test information.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "channels/alarm_monitor.h"
#include "reports/company_info.h"
#include "reports/result_sheet.h"
#include "reports/workbook.h"
#include "support/clock.h"

namespace tcs {

// What the report shows: plain texts and figures, filled from the window's grids for the current
// test (ReportContentFrom) and from the archive for a kept one (ReportContentOf).
struct TestReportContent {
  CompanyInfo company;
  std::string report_number;
  std::string product_number;
  std::string product_model;
  std::string manufacturer;
  std::string operator_name;
  std::string test_time;
  std::string test_device;
  std::string ambient_temperature;
  std::string ambient_humidity;
  int module_count = 0;  // 0..8
  // "max,min,ave" of channel n at [n - 1], for the 8 x module_count channels.
  std::vector<std::string> statistics;
  // The value map's caption of channel n at [n - 1] ("CH17 轴承"); "CH" + n where none is given.
  std::vector<std::string> captions;
  // The second sheet ("通道明细"): per shown channel the summary's texts (ChannelSummary::Texts)
  // and the test's alarm lines; no second sheet when both are empty.
  std::vector<std::vector<std::string>> channel_rows;
  // A line under the channel table ("" none): how its figures were obtained, when not as shown.
  std::string channel_note;
  std::vector<AlarmEvent> alarm_lines;
  // Decimals of the test's readings (1 or 2) for the alarm lines' values; -1 when not known.
  int places = 1;
  // The heat-run result, printed on its own sheet after the first ("温升试验结果") with the
  // alarm lines above; none: no such sheet.
  std::optional<HeatRunResultContent> result;
};

// The first sheet's name.
constexpr const char kReportSheetName[] = "测试报告";
// Printed at the foot of every page of every sheet: the page's number and the number of pages.
constexpr const char kPageFooterText[] = "第 &P 页 共 &N 页";

// app_dir + "TmpLine.jpg": the chart's picture (a BMP, whatever the name says).
std::string ChartPicturePath(const std::string& app_dir);
// ExportDir + "/" + yyyymmddhhnnss + "_测试报告.xls"; with a report number
// "…_测试报告_<number>.xls" (ExportFileName).
std::string TestReportPath(const std::string& app_dir, const LocalTime& t,
                           const std::string& report_number = "");
// The same with ".pdf".
std::string TestReportPdfPath(const std::string& app_dir, const LocalTime& t,
                              const std::string& report_number = "");

// Writes a whole workbook to a file of another format, as Workbook::SaveAs does (the name or
// the next free numbered one, never replacing a file, nothing left by a failure): returns the
// name written; throws WorkbookError. The PDF writer of the window's library is one.
using BookSaver = std::function<std::string(const Workbook& book, const std::string& path)>;

// Fills the sheet in the order of its layout; the report number, when there is one, is printed
// at the right of the page's header, above the company lines, so no cell of the layout moves.
// Then the result sheet (when the content has a result) and the channel sheet; every sheet
// carries the report number in its header and the page numbers in its footer. Throws
// WorkbookError at the first call that fails; what was filled before stays in the book.
void FillTestReport(Workbook& book, const TestReportContent& content,
                    const std::string& picture_path);
// The report number at the right of the sheet's page header (when there is one) and the page
// numbers (kPageFooterText) at the centre of its footer.
void SetPageHeadAndFoot(Workbook& sheet, const TestReportContent& content);
// The sheets after the first: the result (when there is one), then the channel sheet (when it
// has rows or alarm lines).
void AddFurtherSheets(Workbook& book, const TestReportContent& content);
// The second sheet: the channel table (通道, 最后值, 温升, 最大值, 最小值, 平均值, 速率(K/h), 稳定于)
// and below it the alarm list (时间, 通道, 名称, 数值, 限值, 状态).
void FillChannelSheet(Workbook& sheet, const TestReportContent& content);

struct TestReportResult {
  enum Outcome {
    kNoFolder,    // the export folder could not be made: nothing written; error says why
    kDone,        // saved complete
    kIncomplete,  // a content call failed; the workbook so far is saved at path
    kFailed,      // not saved
  };
  Outcome outcome = kNoFolder;
  std::string path;
  std::string error;
  bool pdf = false;  // written as a PDF (WriteTestReportPdf)
};

// Makes the export folder, names the file by now (TestReportPath, or the next free numbered
// name when a file has it: a report never replaces one; path says which), fills the workbook
// with the picture at picture_path and saves it, also after a failed content call.
TestReportResult WriteTestReport(const std::string& app_dir, const LocalTime& now,
                                 const TestReportContent& content, const std::string& picture_path);
// The same workbook, filled the same way, written by pdf_saver to TestReportPdfPath (or the next
// free numbered name).
TestReportResult WriteTestReportPdf(const std::string& app_dir, const LocalTime& now,
                                    const TestReportContent& content,
                                    const std::string& picture_path, const BookSaver& pdf_saver);

// The box that follows: the success text naming the file, the error naming the incomplete file,
// the folder that could not be made and why, or the error.
std::string TestReportMessage(const TestReportResult& result);

}  // namespace tcs
