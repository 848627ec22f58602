// tcscan-cli report: the test report of an archived test, written as the window writes it,
// its curve picture drawn by the picture maker handed in (off screen, at the report's fixed size);
// with --pdf the same workbook written by the PDF writer handed in.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/commands.h"

#include "archive/archive_channels.h"
#include "archive/archive_report.h"
#include "archive/archive_rows.h"
#include "archive/archive_schema.h"
#include "archive/archive_tests.h"
#include "archive/heat_run_result.h"
#include "channels/channel_store.h"
#include "reports/company_info.h"
#include "reports/test_report.h"
#include "support/app_dir.h"
#include "acquisition/bench.h"
#include "support/clock.h"

namespace tcs::cli {

namespace {

// The table the test ran with (the stored one for a latest test kept without one).
bool TestTable(const ArchiveState& archive, Database& db, const ArchivedTest& test,
               ChannelTable* table, std::string* error) {
  std::string problem;
  const ChannelTable current = LoadChannelTable(db, &problem);
  return LoadTestChannels(archive, db, test, current, table, error);
}

// The second sheet as the window writes it: names from the table the test ran with, its
// figures, and its alarm lines.
bool AddChannelSheet(const ArchiveState& archive, Database& db, const ArchivedTest& test,
                     const ChannelTable& table, TestReportContent* content, std::string* error) {
  std::string problem;
  const HeatRunSettings settings = LoadHeatRunSettings(db, &problem);
  for (size_t k = 0; k < content->captions.size(); ++k) {
    content->captions[k] = table.DisplayName(static_cast<int>(k) + 1);
  }
  // The channel sheet and the heat-run result, from one reading of the test's rows.
  if (!FillReportSheets(archive, db, test, table, settings, true, content, error)) return false;
  return LoadAlarmEvents(db, test.latest ? 0 : test.id, &content->alarm_lines, error);
}

int Report(Database& db, const Invocation& invocation, long long id,
           const ReportPicture& report_picture, const ReportPdf& report_pdf) {
  const ArchiveState& archive = invocation.bench->Archive();
  if (!archive.Usable()) {
    Fail("report", archive.Problem());
    return kFailedExitCode;
  }
  ArchivedTest test;
  std::vector<std::string> statistics;
  std::string error;
  if (!ReadTest(archive, db, id, &test, &error) || !TestStatistics(db, test, &statistics, &error)) {
    Fail("report", error);
    return kFailedExitCode;
  }
  if (test.rows == 0) {
    Fail("report", "测试 " + std::to_string(id) + " 没有测试数据，没有写入报告");
    return kFailedExitCode;
  }
  // As the window reads company.ini at start-up: a file it cannot take whole is said, and the
  // lines it could read are used.
  CompanyInfo company;
  if (!LoadCompanyInfo(invocation.dir, &company, &error)) Fail("report", error);

  // The picture and the second sheet follow the table the test ran with; one that cannot be
  // read is said, and the test's curves and figures come unnamed.
  ChannelTable table;
  const bool table_read = TestTable(archive, db, test, &table, &error);
  if (!table_read) Fail("report", error);
  const std::string picture = ChartPicturePath(invocation.dir);
  if (!report_picture(db, test, table, picture, &error)) {
    Fail("report", error);
    return kFailedExitCode;
  }
  TestReportContent content = ReportContentOf(test, statistics, company);
  if (table_read && !AddChannelSheet(archive, db, test, table, &content, &error)) {
    Fail("report", "通道明细无法生成: " + error);
  }
  const LocalTime now = invocation.bench->Time().Now();
  const TestReportResult result =
      report_pdf ? WriteTestReportPdf(invocation.dir, now, content, picture, report_pdf)
                 : WriteTestReport(invocation.dir, now, content, picture);
  if (result.outcome != TestReportResult::kDone) {
    Fail("report", TestReportMessage(result));
    return kFailedExitCode;
  }
  std::printf("%s\n", result.path.c_str());
  return 0;
}

}  // namespace

int RunReport(const Invocation& given, const ReportPicture& report_picture,
              const ReportPdf& report_pdf) {
  // --pdf is this command's own option; any other is refused as for every command.
  Invocation invocation = given;
  auto& flags = invocation.flags;
  const bool pdf = std::find(flags.begin(), flags.end(), "--pdf") != flags.end();
  flags.erase(std::remove(flags.begin(), flags.end(), "--pdf"), flags.end());
  long long id = 0;
  if (const int wrong = TestIdArgument(invocation, "report", &id)) return wrong;
  if (!FindDatabase(invocation, "report")) return kFailedExitCode;
  if (!report_picture) {
    Fail("report", "这个版本不能写报告（构建时没有窗口的程序库，报告的曲线图要用它们绘制）");
    return kFailedExitCode;
  }
  if (pdf && !report_pdf) {
    Fail("report", "这个版本不能写 PDF 报告（构建时没有窗口的程序库）");
    return kFailedExitCode;
  }
  Database* const db = StartCommand(invocation, "report", nullptr);
  if (db == nullptr) return kFailedExitCode;
  return Report(*db, invocation, id, report_picture, pdf ? report_pdf : ReportPdf());
}

}  // namespace tcs::cli
