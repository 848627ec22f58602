// tcscan-cli tests and export-test: the test archive without the window.
#include <cstdio>
#include <cstdlib>

#include "archive/archive_channels.h"
#include "archive/archive_rows.h"
#include "archive/archive_schema.h"
#include "archive/archive_tests.h"
#include "channels/channel_store.h"
#include "acquisition/bench.h"
#include "cli/commands.h"
#include "support/app_dir.h"
#include "support/printable.h"

namespace tcs::cli {

namespace {

// Hours are not wrapped at a day; minutes and seconds are kept to two digits, so 3725 seconds
// gives "1:02:05".
std::string Duration(long long s) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

// Tabs and line breaks inside a field would break the line into columns.
std::string Field(std::string text) {
  // Each tab, line feed or carriage return becomes a space, so one test always stays one line of
  // tab-separated columns.
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// True when the bench's archive can be used; otherwise its problem is written under the command's
// name.
bool Archive(const Invocation& invocation, const char* command) {
  if (invocation.bench->Archive().Usable()) return true;
  Fail(command, invocation.bench->Archive().Problem());
  return false;
}

}  // namespace

int RunTests(const Invocation& invocation) {
  // The first stray argument is shown, flags before positionals, cut to 32 characters.
  if (!invocation.flags.empty() || !invocation.positional.empty()) {
    Fail("tests", "不接受参数（多出 " +
                      PrintableExcerpt(invocation.flags.empty() ? invocation.positional.front()
                                                                : invocation.flags.front(),
                                       32) +
                      "）");
    return kUsageExitCode;
  }
  // kExisting refuses a folder without a database and creates nothing.
  Database* const db =
      StartCommand(invocation, "tests", nullptr, DatabaseUse::kExisting);
  if (db == nullptr || !Archive(invocation, "tests")) return kFailedExitCode;
  std::vector<ArchivedTest> tests;
  std::string error;
  if (!ListTests(invocation.bench->Archive(), *db, &tests, &error)) {
    Fail("tests", error);
    return kFailedExitCode;
  }
  // Read by scripts: the headings and the "latest" mark stay in ASCII (the README lists them).
  std::printf("id\tlatest\tstart\tend\tduration\trows\tchannels\treport number\tproduct model\n");
  for (const ArchivedTest& t : tests) {
    // When the test's own product model is empty, the column falls back to the instrument model.
    std::printf("%lld\t%s\t%s\t%s\t%s\t%lld\t%d\t%s\t%s\n", t.id, t.latest ? "latest" : "",
                Field(t.started).c_str(), Field(t.ended).c_str(),
                Duration(t.DurationSeconds()).c_str(), t.rows, t.ChannelCount(),
                Field(t.fields.report_number).c_str(), Field(t.fields.product_model.empty() ? t.instrument_model : t.fields.product_model).c_str());
  }
  return 0;
}

int RunExportTest(const Invocation& invocation) {
  long long id = 0;
  // A nonzero result is already the usage exit code, with the reason on standard error.
  if (const int wrong = TestIdArgument(invocation, "export-test", &id)) return wrong;
  TerminalStatus status;
  Database* const db =
      StartCommand(invocation, "export-test", &status, DatabaseUse::kExisting);
  if (db == nullptr || !Archive(invocation, "export-test")) return kFailedExitCode;
  ArchivedTest test;
  std::string error;
  if (!ReadTest(invocation.bench->Archive(), *db, id, &test, &error)) {
    Fail("export-test", error);
    return kFailedExitCode;
  }
  // Headed with the names of the channel table the test ran with, as the window's export is.
  std::string problem;
  // The folder's current channel table goes to LoadTestChannels with the test, which fills the
  // names that head the exported columns.
  const ChannelTable current = LoadChannelTable(*db, &problem);
  ChannelTable names;
  if (!LoadTestChannels(invocation.bench->Archive(), *db, test, current, &names, &error)) {
    Fail("export-test", "读取测试的通道设置失败：" + error);
    return kFailedExitCode;
  }
  TestGridRows grid(*db, test, &names);
  const ExportResult result =
      ExportTestDetail(invocation.dir, invocation.bench->Time(), grid, status, {},
                       test.fields.report_number);
  // Ends any progress bar line, so the messages below start on lines of their own.
  status.EndBarLine();
  // The grid's read error is checked before the export's result, so a file cut short by a failed
  // read is reported as incomplete even when the export finished.
  if (!grid.Error().empty()) {
    Fail("export-test", "读取测试记录失败，导出的文件不完整：" + grid.Error());
    return kFailedExitCode;
  }
  switch (result.end) {
    case ExportResult::kDone:
      std::printf("%s\n", result.file.c_str());
      return 0;
    case ExportResult::kNothing:
      Fail("export-test", "测试 " + std::to_string(id) + " 没有测试数据，没有写入文件");
      return kFailedExitCode;
    case ExportResult::kNoFolder:
      Fail("export-test", result.error);
      return kFailedExitCode;
    // The partial file is kept and the exit code says the run was stopped.
    case ExportResult::kStopped:
      Fail("export-test",
           "已停止；" + result.file + " 保留停止前写入的 " + std::to_string(result.rows) + " 行");
      return kStoppedExitCode;
    // kFailed, and any value not listed, falls through to the shared failure report below.
    case ExportResult::kFailed:
      break;
  }
  Fail("export-test", result.error);
  return kFailedExitCode;
}

}  // namespace tcs::cli
