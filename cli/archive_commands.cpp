// tcscan-cli tests and export-test: the test archive without the window.
#include <cstdio>
#include <cstdlib>

#include "archive/archive_rows.h"
#include "archive/archive_schema.h"
#include "archive/archive_tests.h"
#include "cli/commands.h"
#include "support/app_dir.h"

namespace tcs::cli {

namespace {

std::string Duration(long long s) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

// Tabs and line breaks inside a field would break the line into columns.
std::string Field(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

bool ParseTestId(const std::string& text, long long* id) {
  char* end = nullptr;
  *id = std::strtoll(text.c_str(), &end, 10);
  return !text.empty() && end != nullptr && *end == '\0' && *id > 0;
}

bool Archive(const char* command) {
  if (ArchiveUsable()) return true;
  std::fprintf(stderr, "tcscan-cli %s: %s\n", command, ArchiveProblem().c_str());
  return false;
}

}  // namespace

int RunTests(const Invocation& invocation) {
  if (!invocation.flags.empty() || !invocation.positional.empty()) {
    std::fprintf(stderr, "tcscan-cli tests: takes no arguments\n");
    return 2;
  }
  if (!StartCommand(invocation, "tests", false) || !Archive("tests")) return 1;
  std::vector<ArchivedTest> tests;
  std::string error;
  if (!ListTests(&tests, &error)) {
    std::fprintf(stderr, "tcscan-cli tests: %s\n", error.c_str());
    return 1;
  }
  std::printf("id\tlatest\tstart\tend\tduration\trows\tchannels\treport number\tproduct model\n");
  for (const ArchivedTest& t : tests) {
    std::printf("%lld\t%s\t%s\t%s\t%s\t%lld\t%d\t%s\t%s\n", t.id, t.latest ? "latest" : "",
                Field(t.started).c_str(), Field(t.ended).c_str(),
                Duration(t.DurationSeconds()).c_str(), t.rows, t.ChannelCount(),
                Field(t.fields.report_number).c_str(), Field(t.fields.product_model.empty() ? t.instrument_model : t.fields.product_model).c_str());
  }
  return 0;
}

int RunExportTest(const Invocation& invocation) {
  long long id = 0;
  if (!invocation.flags.empty() || invocation.positional.size() != 1 ||
      !ParseTestId(invocation.positional[0], &id)) {
    std::fprintf(stderr, "tcscan-cli export-test: needs one test id (see tcscan-cli tests)\n");
    return 2;
  }
  if (!StartCommand(invocation, "export-test", true) || !Archive("export-test")) return 1;
  ArchivedTest test;
  std::string error;
  if (!ReadTest(id, &test, &error)) {
    std::fprintf(stderr, "tcscan-cli export-test: %s\n", error.c_str());
    return 1;
  }
  TestGridRows grid(test);
  ExportResult result;
  {
    TerminalStatus status;
    result = ExportTestDetail(AppDir(), grid, status);
  }
  if (!grid.Error().empty()) {
    std::fprintf(stderr, "tcscan-cli export-test: reading the test failed: %s\n",
                 grid.Error().c_str());
    return 1;
  }
  switch (result.end) {
    case ExportResult::kDone:
      std::printf("%s\n", result.file.c_str());
      return 0;
    case ExportResult::kNothing:
      std::fprintf(stderr, "tcscan-cli export-test: test %lld has no readings, no file written\n",
                   id);
      return 1;
    case ExportResult::kNoFolder:
      std::fprintf(stderr, "tcscan-cli export-test: the export folder cannot be made: %s\n",
                   result.error.c_str());
      return 1;
    case ExportResult::kStopped:
      std::fprintf(stderr, "tcscan-cli export-test: stopped; %s keeps the %lld rows written before\n",
                   result.file.c_str(), result.rows);
      return 1;
    case ExportResult::kFailed:
      break;
  }
  std::fprintf(stderr, "tcscan-cli export-test: %s\n", result.error.c_str());
  return 1;
}

}  // namespace tcs::cli
