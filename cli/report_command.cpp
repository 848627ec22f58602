// tcscan-cli report: the test report of an archived test, written as the window writes it,
// its curve picture drawn off screen at the report's fixed size.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/commands.h"

#ifdef TCSCAN_CLI_REPORT
#include <QApplication>
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <memory>

#include "archive/archive_report.h"
#include "archive/archive_rows.h"
#include "archive/archive_schema.h"
#include "archive/archive_tests.h"
#include "reports/company_info.h"
#include "reports/test_report.h"
#include "support/app_dir.h"
#include "support/clock.h"
#include "ui/chart_picture.h"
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

// The picture needs Qt's painting, not a display: the offscreen platform, for this command
// only, so that the others run where no Qt platform can start at all.
// Qt's remarks about the session it runs in (no runtime folder, and the like) are no concern
// of the command's user; its errors are.
void QtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtDebugMsg || type == QtInfoMsg || text.startsWith("QStandardPaths:")) return;
  std::fprintf(stderr, "tcscan-cli report: %s\n", text.toLocal8Bit().constData());
}

std::unique_ptr<QApplication> OffscreenApplication() {
  qInstallMessageHandler(QtMessage);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "tcscan-cli";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QApplication>(argc, argv);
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

  const auto application = OffscreenApplication();
  const std::string picture = ChartPicturePath(AppDir());
  QString picture_error;
  const int channels = std::clamp(test.ChannelCount(), 0, 64);
  if (!ui::SaveReportPictureOf(TestChartSource(test), ui::AllReportChannels(channels),
                               QString::fromStdString(picture), &picture_error)) {
    std::fprintf(stderr, "tcscan-cli report: %s\n", picture_error.toStdString().c_str());
    return 1;
  }
  const TestReportResult result =
      WriteTestReport(AppDir(), Now(), ReportContentOf(test, statistics, company), picture);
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
