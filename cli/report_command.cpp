// tcscan-cli report: the test report of an archived test, written as the window writes it,
// its curve picture drawn off screen at the report's fixed size.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/commands.h"

#ifdef TCSCAN_CLI_REPORT
#include "archive/archive_channels.h"
#include "archive/archive_report.h"
#include "archive/archive_rows.h"
#include "archive/archive_schema.h"
#include "archive/archive_tests.h"
#include "channels/channel_store.h"
#include "reports/company_info.h"
#include "reports/test_report.h"
#include "support/app_dir.h"
#include "support/clock.h"
#include "ui/offscreen_picture.h"
#endif

namespace tcs::cli {

namespace {

const char kUsage[] = "tcscan-cli report: needs one test id (see tcscan-cli tests)\n";

bool ParseId(const std::string& text, long long* id) {
  char* end = nullptr;
  *id = std::strtoll(text.c_str(), &end, 10);
  return !text.empty() && end != nullptr && *end == '\0' && *id > 0;
}

#ifdef TCSCAN_CLI_REPORT

// The table the test ran with (the stored one for a latest test kept without one).
bool TestTable(const ArchivedTest& test, ChannelTable* table, std::string* error) {
  std::string problem;
  const ChannelTable current = LoadChannelTable(&problem);
  return LoadTestChannels(test, current, table, error);
}

// The second sheet as the window writes it: names from the table the test ran with, its
// figures, and its alarm lines.
bool AddChannelSheet(const ArchivedTest& test, const ChannelTable& table,
                     TestReportContent* content, std::string* error) {
  std::string problem;
  const HeatRunSettings settings = LoadHeatRunSettings(&problem);
  for (size_t k = 0; k < content->captions.size(); ++k) {
    content->captions[k] = table.DisplayName(static_cast<int>(k) + 1);
  }
  bool recomputed = false;
  if (!ChannelSheetRows(test, table, settings, &content->channel_rows, error, &recomputed)) {
    return false;
  }
  if (recomputed) content->channel_note = kRecomputedFiguresText;
  return LoadAlarmEvents(test.latest ? 0 : test.id, &content->alarm_lines, error);
}

int Report(long long id) {
  if (!ArchiveUsable()) {
    std::fprintf(stderr, "tcscan-cli report: %s\n", ArchiveProblem().c_str());
    return 1;
  }
  ArchivedTest test;
  std::vector<std::string> statistics;
  std::string error;
  if (!ReadTest(id, &test, &error) || !TestStatistics(test, &statistics, &error)) {
    std::fprintf(stderr, "tcscan-cli report: %s\n", error.c_str());
    return 1;
  }
  if (test.rows == 0) {
    std::fprintf(stderr, "tcscan-cli report: test %lld has no readings, no report written\n", id);
    return 1;
  }
  // As the window reads company.ini at start-up: a file it cannot take whole is said, and the
  // lines it could read are used.
  CompanyInfo company;
  if (!LoadCompanyInfo(AppDir(), &company, &error)) {
    std::fprintf(stderr, "tcscan-cli report: %s\n", error.c_str());
  }

  // The picture and the second sheet follow the table the test ran with; one that cannot be
  // read is said, and the test's curves and figures come unnamed.
  ChannelTable table;
  const bool table_read = TestTable(test, &table, &error);
  if (!table_read) std::fprintf(stderr, "tcscan-cli report: %s\n", error.c_str());
  const std::string picture = ChartPicturePath(AppDir());
  if (!ui::SaveArchivedTestPicture(test, table, picture, &error)) {
    std::fprintf(stderr, "tcscan-cli report: %s\n", error.c_str());
    return 1;
  }
  TestReportContent content = ReportContentOf(test, statistics, company);
  if (table_read && !AddChannelSheet(test, table, &content, &error)) {
    std::fprintf(stderr, "tcscan-cli report: 通道明细无法生成: %s\n", error.c_str());
  }
  const TestReportResult result =
      WriteTestReport(AppDir(), Now(), content, picture);
  if (result.outcome != TestReportResult::kDone) {
    std::fprintf(stderr, "tcscan-cli report: %s\n", TestReportMessage(result).c_str());
    return 1;
  }
  std::printf("%s\n", result.path.c_str());
  return 0;
}

#endif

}  // namespace

int RunReport(const Invocation& invocation) {
  long long id = 0;
  if (!invocation.flags.empty() || invocation.positional.size() != 1 ||
      !ParseId(invocation.positional[0], &id)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
#ifdef TCSCAN_CLI_REPORT
  if (!StartCommand(invocation, "report", false)) return 1;
  return Report(id);
#else
  std::fprintf(stderr,
               "tcscan-cli report: not available in this build (it was built without the "
               "window's libraries, which draw the report's chart)\n");
  return 1;
#endif
}

}  // namespace tcs::cli
