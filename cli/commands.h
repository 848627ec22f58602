// tcscan-cli: the core's commands without the window, and what they share.
#pragma once

#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "store/database.h"
#include "support/status_requests.h"

namespace tcs {
struct ArchivedTest;
class ChannelTable;
class Bench;
class Workbook;
}  // namespace tcs

namespace tcs::cli {

// Draws the report picture of an archived test (the curves of the channels the table shows) into
// the file at path; false with *error set. The window's library draws it off screen; tcscan-cli's
// main() hands that in, and a build without the window's libraries hands in none.
using ReportPicture = std::function<bool(Database& db, const ArchivedTest& test,
                                         const ChannelTable& table, const std::string& path,
                                         std::string* error)>;

// Writes the report's workbook as a PDF file at path or the next free numbered name, returning
// the name written; throws WorkbookError (reports/test_report.h's BookSaver). Handed in as the
// picture maker is; none: `report --pdf` says this build cannot.
using ReportPdf = std::function<std::string(const Workbook& book, const std::string& path)>;

// tcscan-cli's command line: the usage, the options and the commands; returns the exit code.
int Main(int argc, char** argv, const ReportPicture& report_picture,
         const ReportPdf& report_pdf = {});

// Arguments after the command name, with "--dir DIR" taken out.
struct Invocation {
  std::string dir;                      // the program folder, with its trailing '/'
  std::vector<std::string> positional;  // the rest, in order
  std::vector<std::string> flags;       // arguments that begin with "--", in order
  Bench* bench = nullptr;               // the bench of dir, made by main for the command
  bool HasFlag(const std::string& flag) const;
};

// The exit codes, the same for every command (the README lists them).
constexpr int kFailedExitCode = 1;     // the work failed or found nothing; the reason is on stderr
constexpr int kUsageExitCode = 2;      // the command line is wrong; nothing was done
constexpr int kStoppedExitCode = 130;  // stopped by Ctrl+C, SIGTERM or SIGHUP

// What a command needs of the program folder's database.
enum class DatabaseUse {
  kMayCreate,  // it stores something: a folder without a database gets a new one
  kExisting,   // it reads (or deletes): a folder without a database is refused, nothing made
};

// Starts as the window does: the log's folder, the bench's database opened with its missing
// tables, the bench's configuration cache. The bench's database, which the command hands to what
// needs it; null with the reason in *error.
Database* StartProgram(const Invocation& invocation, std::string* error);

class TerminalStatus;

// StartProgram for the command `name`, after the folder and (for kExisting) its database were
// found; a stoppable command hands in the status it reports to, which gets its stop flag cleared
// and Ctrl+C armed for it (null: not stoppable). The bench's database, which the command hands
// to what needs it; null once the reason is on standard error.
Database* StartCommand(const Invocation& invocation, const std::string& name,
                       TerminalStatus* stoppable, DatabaseUse use = DatabaseUse::kMayCreate);

// The folder is there and holds the database; otherwise false once "这里没有测试数据库" (or why
// the folder cannot be used) is on standard error. Looks without opening anything.
bool FindDatabase(const Invocation& invocation, const std::string& name);

// Writes "tcscan-cli NAME: TEXT" on standard error, with SQLite's usual English reasons said in
// Chinese and only printable characters (see PrintableText).
void Fail(const std::string& name, const std::string& text);

// SQLite's usual reasons ("database is locked", ...) in the text said in Chinese.
std::string SqliteReasonsInChinese(const std::string& text);

// The one test number of `export-test` and `report`: a whole number from 1 up to the largest
// test number there can be. Otherwise kUsageExitCode once the reason is on standard error
// (a number out of range is said to be so); 0 when *id holds it.
int TestIdArgument(const Invocation& invocation, const std::string& name, long long* id);

// Shows the status requests on the terminal: a bar when standard output is a terminal, plain
// lines otherwise. Messages go to standard output as lines.
class TerminalStatus : public StatusRequests {
 public:
  TerminalStatus();
  ~TerminalStatus() override;
  void StatusText(const std::string& text) override;
  void StatusProgress(const std::string& maximum) override;
  void StatusStep(int step) override;
  void StatusReset() override;
  void StatusClose() override;
  void Message(const std::string& text) override;
  const std::vector<std::string>& Messages() const { return messages_; }
  // Ends a progress bar's line, so that what follows starts on a line of its own.
  void EndBarLine();

 private:
  void Draw(bool force);
  StatusModel model_;
  bool tty_;
  bool bar_on_line_ = false;
  int last_percent_ = -1;
  long long last_draw_ms_ = 0;
  std::vector<std::string> messages_;
};

// Ctrl+C, SIGTERM and SIGHUP set the status's stop flag, as the stop button does; a second one
// ends the program. The status disarms it when it goes.
void InstallStopOnInterrupt(TerminalStatus& status);

// Each command returns the exit code: 0 on success; otherwise it has written the reason to
// standard error.
int RunImport(const Invocation& invocation);          // import FOLDER
int RunAlarms(const Invocation& invocation);          // alarms FILE
int RunExportHistory(const Invocation& invocation);   // export-history
int RunDeleteHistory(const Invocation& invocation);   // delete-history --yes
int RunTests(const Invocation& invocation);           // tests
int RunExportTest(const Invocation& invocation);      // export-test TEST
// report TEST [--pdf] (report_command.cpp); without a picture maker (or, for --pdf, a PDF
// writer) it says it cannot write reports.
int RunReport(const Invocation& invocation, const ReportPicture& report_picture,
              const ReportPdf& report_pdf);
int RunChannels(const Invocation& invocation);        // channels export|import FILE
int RunBackup(const Invocation& invocation);          // backup FILE (backup_command.cpp)
int RunSetups(const Invocation& invocation);          // setups list|export NAME FILE|import FILE

}  // namespace tcs::cli
