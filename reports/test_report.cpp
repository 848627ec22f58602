// The test report's layout and the sequence that makes and saves it.
#include "reports/test_report.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "channels/channel_summary.h"
#include "channels/channel_table.h"
#include "reports/export_dir.h"
#include "reports/export_file.h"

namespace tcs {

namespace {

constexpr int kSheetColumns = 8;  // A to H
constexpr double kColumnWidth = 10;
constexpr double kTitleHeight = 240.0 / 7;

// The second sheet's columns, in characters.
constexpr double kChannelColumnWidth = 22;
constexpr double kFigureColumnWidth = 11;
constexpr double kTimeColumnWidth = 20;

CellBlock Row(int row) { return {row, 1, row, kSheetColumns}; }

// Columns a text takes in a spreadsheet: two for a wide character (Chinese), one for others.
double TextColumns(const std::string& text) {
  double columns = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if ((lead & 0xC0) == 0x80) continue;  // a continuation byte
    columns += lead >= 0xE1 ? 2 : 1;      // three or four bytes: U+1000 and above
  }
  return columns;
}

// The text when it takes at most `width` columns, else its start and "…" within them.
std::string CutToColumns(const std::string& text, double width) {
  if (TextColumns(text) <= width) return text;
  const double room = width - 2;  // "…" may be drawn as a wide character
  double used = 0;
  size_t end = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const double columns = lead >= 0xE1 ? 2 : 1;
    if (used + columns > room) break;
    used += columns;
    i = std::min(text.size(), i + length);
    end = i;
  }
  return text.substr(0, end) + "…";
}

// The points of a value map caption: the sheet's 11 when it fits its column, else as much
// smaller as it needs, down to the 6 of the figures under it; 0 for the sheet's own size.
int CaptionPoints(const std::string& caption, double width) {
  constexpr int kSheetPoints = 11;
  constexpr int kSmallestPoints = 6;
  const double columns = TextColumns(caption);
  if (columns <= width) return 0;
  const int points = static_cast<int>(kSheetPoints * (width - 1) / columns);
  return std::max(points, kSmallestPoints);
}

// A figure as the summary writes it ("31.0", "-5.25"): its value and decimals.
bool ShownNumber(const std::string& text, double* value, int* places) {
  if (text.empty() || text.find_first_not_of("-0123456789.") != std::string::npos) return false;
  std::optional<double> number;
  std::string reason;
  if (!ParseLimit(text, &number, &reason) || !number) return false;
  const size_t point = text.find('.');
  *value = *number;
  *places = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
  return true;
}
CellBlock Block(int first_row, int first_column, int last_row, int last_column) {
  return {first_row, first_column, last_row, last_column};
}

}  // namespace

std::string ChartPicturePath(const std::string& app_dir) { return app_dir + "TmpLine.jpg"; }

std::string TestReportPath(const std::string& app_dir, const LocalTime& t,
                           const std::string& report_number) {
  return ExportFileName(app_dir, t, "_测试报告.xls", report_number);
}

std::string TestReportPdfPath(const std::string& app_dir, const LocalTime& t,
                              const std::string& report_number) {
  return ExportFileName(app_dir, t, "_测试报告.pdf", report_number);
}

void FillTestReport(Workbook& book, const TestReportContent& content,
                    const std::string& picture_path) {
  book.FitOnOneA4Page();
  for (int c = 1; c <= kSheetColumns; ++c) book.SetColumnWidth(c, kColumnWidth);

  // Company lines: merged first, then written.
  static const char* const kCompanyCaptions[] = {"公司名称：", "公司地址：", "公司电话：",
                                                 "公司网址："};
  for (int i = 0; i < CompanyInfo::kLines; ++i) book.Merge(Row(1 + i));
  for (int i = 0; i < CompanyInfo::kLines; ++i) {
    book.SetText(1 + i, 1, kCompanyCaptions[i] + content.company.lines[i]);
    book.SetFontSize(Row(1 + i), 9);
  }

  book.Merge(Row(5));
  book.SetText(5, 1, content.test_device + "温度巡检仪测试报告");
  book.SetRowHeight(5, kTitleHeight);
  book.SetFontName(Row(5), "黑体");
  book.SetFontSize(Row(5), 15);
  book.Centre(Row(5));

  book.Merge(Row(6));
  book.SetText(6, 1, "数值图(Max,Min,Ave)");
  book.Centre(Row(6));

  const int modules = std::clamp(content.module_count, 0, 8);
  for (int m = 0; m < modules; ++m) {
    for (int c = 0; c < kSheetColumns; ++c) {
      const int channel = 8 * m + c;  // 0-based
      const bool captioned = channel < static_cast<int>(content.captions.size()) &&
                             !content.captions[channel].empty();
      // A caption with a long name is printed smaller to show it whole; one too long even at
      // the figures' size is cut to its column (the further sheets have it whole).
      std::string caption = "CH" + std::to_string(channel + 1);
      if (captioned) {
        caption = content.captions[channel];
        const int points = CaptionPoints(caption, kColumnWidth);
        if (points > 0) {
          book.SetFontSize(Block(7 + 2 * m, 1 + c, 7 + 2 * m, 1 + c), points);
          caption = CutToColumns(caption, kColumnWidth * 11 / points);
        }
      }
      book.SetText(7 + 2 * m, 1 + c, caption);
      const std::string stats =
          channel < static_cast<int>(content.statistics.size()) ? content.statistics[channel] : "";
      book.SetText(8 + 2 * m, 1 + c, stats);
    }
    book.SetFontSize(Row(8 + 2 * m), 6);
  }
  const CellBlock value_map = Block(5, 1, 22, kSheetColumns);
  book.ThinBorders(value_map);
  book.Centre(value_map);

  book.Merge(Block(23, 1, 24, kSheetColumns));
  book.SetText(23, 1, "曲线图");
  book.Centre(Block(23, 1, 24, kSheetColumns));

  const PointRect block = book.Rect(Block(25, 1, 50, kSheetColumns));
  book.InsertPicture(picture_path,
                     {block.left + 1, block.top + 1, block.width - 2, block.height - 2});

  const std::string info[2][4] = {
      {"产品型号:" + content.product_model, "产品编号:" + content.product_number,
       "生产厂家:" + content.manufacturer, "操作人员:" + content.operator_name},
      {"环境温度:" + content.ambient_temperature, "环境湿度:" + content.ambient_humidity,
       "测试设备:" + content.test_device, "测试时间:" + content.test_time}};
  for (int r = 0; r < 2; ++r) {
    for (int pair = 0; pair < 4; ++pair)
      book.Merge(Block(51 + r, 1 + 2 * pair, 51 + r, 2 + 2 * pair));
  }
  for (int r = 0; r < 2; ++r) {
    for (int pair = 0; pair < 4; ++pair) book.SetText(51 + r, 1 + 2 * pair, info[r][pair]);
  }
  book.SetFontSize(Block(51, 1, 52, kSheetColumns), 9);

  book.SetSheetName(kReportSheetName);
  SetPageHeadAndFoot(book, content);
  AddFurtherSheets(book, content);
}

void SetPageHeadAndFoot(Workbook& sheet, const TestReportContent& content) {
  if (!content.report_number.empty()) sheet.SetPageHeaderRight("报告编号:" + content.report_number);
  sheet.SetPageFooterCentre(kPageFooterText);
}

void AddFurtherSheets(Workbook& book, const TestReportContent& content) {
  if (content.result) {
    Workbook& result = book.AddSheet(kResultSheetName);
    FillResultSheet(result, *content.result, content.alarm_lines);
    SetPageHeadAndFoot(result, content);
  }
  if (!content.channel_rows.empty() || !content.alarm_lines.empty()) {
    Workbook& channels = book.AddSheet("通道明细");
    FillChannelSheet(channels, content);
    SetPageHeadAndFoot(channels, content);
  }
}

void FillChannelSheet(Workbook& sheet, const TestReportContent& content) {
  const std::vector<std::string> headings = ChannelSummary::Headings();
  const int columns = static_cast<int>(headings.size());
  // The first column as wide as the longest channel name (up to 24 wide characters), the
  // figures' columns as wide as their numbers, the last one as wide as a time.
  double first_width = kChannelColumnWidth;
  for (const std::vector<std::string>& texts : content.channel_rows) {
    if (!texts.empty()) first_width = std::max(first_width, TextColumns(texts[0]) + 2);
  }
  for (const AlarmEvent& e : content.alarm_lines) {
    if (e.IsInstrumentLine()) continue;
    first_width =
        std::max(first_width, TextColumns(ChannelDisplayName(e.channel, e.name)) + 2);
  }
  sheet.SetColumnWidth(1, first_width);
  for (int c = 2; c <= columns; ++c) sheet.SetColumnWidth(c, kFigureColumnWidth);
  // The alarm table's state column holds the instrument's "仪器连接中断" whole.
  double state_width = kFigureColumnWidth;
  for (const AlarmEvent& e : content.alarm_lines) {
    state_width = std::max(state_width, TextColumns(e.KindText()) + 2);
  }
  sheet.SetColumnWidth(6, state_width);
  sheet.SetColumnWidth(columns, kTimeColumnWidth);
  // Portrait as the other sheets: its eight columns fit the page's width at about four fifths.
  sheet.FitWidthOnA4Portrait();
  sheet.Merge(Block(1, 1, 1, columns));
  sheet.SetText(1, 1, "通道明细");
  sheet.SetFontSize(Block(1, 1, 1, columns), 14);
  sheet.Centre(Block(1, 1, 1, columns));
  for (int c = 0; c < columns; ++c) sheet.SetText(2, 1 + c, headings[c]);
  int row = 3;
  for (const std::vector<std::string>& texts : content.channel_rows) {
    for (int c = 0; c < columns && c < static_cast<int>(texts.size()); ++c) {
      // The figures are numbers in the sheet, shown with the decimals of their texts.
      double value = 0;
      int places = 0;
      if (c > 0 && ShownNumber(texts[c], &value, &places)) {
        sheet.SetNumber(row, 1 + c, value, places);
      } else {
        sheet.SetText(row, 1 + c, texts[c]);
      }
    }
    ++row;
  }
  sheet.ThinBorders(Block(2, 1, row - 1, columns));
  sheet.Centre(Block(2, 2, row - 1, columns));
  if (!content.channel_note.empty()) {
    sheet.Merge(Block(row, 1, row, columns));
    sheet.SetText(row, 1, content.channel_note);
    ++row;
  }

  // The caption over the table of the lines (six columns), or over the whole width when none.
  row += 1;
  const CellBlock caption = Block(row, 1, row, content.alarm_lines.empty() ? columns : 6);
  sheet.Merge(caption);
  sheet.SetText(row, 1, content.alarm_lines.empty() ? "报警记录：无" : "报警记录");
  sheet.SetFontSize(caption, 14);
  sheet.Centre(caption);
  if (content.alarm_lines.empty()) return;
  // The channel with its name in the wide first column; the time over two columns.
  ++row;
  const int first = row;
  const auto line = [&](const std::string& channel, const std::string& time) {
    sheet.SetText(row, 1, channel);
    sheet.Merge(Block(row, 2, row, 3));
    sheet.SetText(row, 2, time);
  };
  line("通道", "时间");
  static const char* const kAlarmHeadings[] = {"数值", "限值", "状态"};
  for (int c = 0; c < 3; ++c) sheet.SetText(row, 4 + c, kAlarmHeadings[c]);
  for (const AlarmEvent& e : content.alarm_lines) {
    ++row;
    if (e.IsInstrumentLine()) {
      // The instrument's connection: no channel, value or limit.
      line("仪器", e.time);
    } else {
      line(ChannelDisplayName(e.channel, e.name), e.time);
      sheet.SetNumber(row, 4, e.value, content.places);
      sheet.SetNumber(row, 5, e.limit, -1);  // as the table gives it
    }
    sheet.SetText(row, 6, e.KindText());
  }
  sheet.ThinBorders(Block(first, 1, row, 6));
  sheet.Centre(Block(first, 2, row, 6));
}

namespace {

// Makes the export folder, fills the workbook and saves it to path (a name of the folder) with
// save, also after a failed content call.
TestReportResult FillAndSaveReport(
    const std::string& app_dir, const std::string& path, const TestReportContent& content,
    const std::string& picture_path,
    const std::function<std::string(const Workbook&, const std::string&)>& save) {
  TestReportResult result;
  std::string reason;
  if (!MakeExportDir(app_dir, &reason)) {
    result.error = NoExportDirText(app_dir, reason);
    return result;
  }
  result.path = path;
  Workbook book;
  std::string content_error;
  try {
    FillTestReport(book, content, picture_path);
  } catch (const WorkbookError& e) {
    content_error = e.what();
  }
  // Saved in any case: what was built is kept, and said to be incomplete. Under the next free
  // name when a report of this second is there already.
  try {
    result.path = save(book, result.path);
  } catch (const WorkbookError& e) {
    result.outcome = TestReportResult::kFailed;
    result.error = content_error.empty() ? e.what() : content_error + "\n" + e.what();
    return result;
  }
  result.outcome = content_error.empty() ? TestReportResult::kDone : TestReportResult::kIncomplete;
  result.error = content_error;
  return result;
}

}  // namespace

TestReportResult WriteTestReport(const std::string& app_dir, const LocalTime& now,
                                 const TestReportContent& content,
                                 const std::string& picture_path) {
  return FillAndSaveReport(
      app_dir, TestReportPath(app_dir, now, content.report_number), content, picture_path,
      [](const Workbook& book, const std::string& path) { return book.SaveAs(path); });
}

TestReportResult WriteTestReportPdf(const std::string& app_dir, const LocalTime& now,
                                    const TestReportContent& content,
                                    const std::string& picture_path, const BookSaver& pdf_saver) {
  TestReportResult result =
      FillAndSaveReport(app_dir, TestReportPdfPath(app_dir, now, content.report_number), content,
                        picture_path, pdf_saver);
  result.pdf = true;
  return result;
}

std::string TestReportMessage(const TestReportResult& result) {
  switch (result.outcome) {
    case TestReportResult::kNoFolder:
      return result.error;
    case TestReportResult::kDone:
      return ExportDoneText(result.pdf ? "导出测试报告(PDF)成功" : "导出测试报告成功", result.path);
    case TestReportResult::kIncomplete:
      return (result.pdf ? "导出测试报告(PDF)出错：" : "导出测试报告出错：") + result.error +
             (result.pdf ? "\n已保存的测试报告(PDF)不完整：" : "\n已保存的测试报告不完整：") +
             result.path;
    case TestReportResult::kFailed:
      return result.error;
  }
  return result.error;
}

}  // namespace tcs
