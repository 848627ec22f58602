// tcscan-cli: the core's commands without the window, and what they share.
#pragma once

#include <string>
#include <vector>

#include "live/status_requests.h"

namespace tcs::cli {

// Arguments after the command name, with "--dir DIR" taken out.
struct Invocation {
  std::string dir;                      // the program folder, with its trailing '/'
  std::vector<std::string> positional;  // the rest, in order
  std::vector<std::string> flags;       // arguments that begin with "--", in order
  bool HasFlag(const std::string& flag) const;
};

// Starts as the window does: AppDir, missing tables, the shared connection, the configuration
// cache. False with the reason in *error.
bool StartProgram(const Invocation& invocation, std::string* error);

// StartProgram for the command `name`; a stoppable command also gets ProgressStop cleared and
// Ctrl+C armed. False once the reason is on standard error.
bool StartCommand(const Invocation& invocation, const std::string& name, bool stoppable);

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

 private:
  void Draw(bool force);
  void EndBarLine();
  StatusModel model_;
  bool tty_;
  bool bar_on_line_ = false;
  int last_percent_ = -1;
  long long last_draw_ms_ = 0;
  std::vector<std::string> messages_;
};

// Ctrl+C, SIGTERM and SIGHUP set ProgressStop, as the stop button does; a second one ends the
// program.
void InstallStopOnInterrupt();

// The exit status of a command stopped by one of those signals.
constexpr int kStoppedExitCode = 130;

// Each command returns the exit code: 0 on success; otherwise it has written the reason to
// standard error.
int RunImport(const Invocation& invocation);          // import FOLDER
int RunAlarms(const Invocation& invocation);          // alarms FILE
int RunExportHistory(const Invocation& invocation);   // export-history
int RunDeleteHistory(const Invocation& invocation);   // delete-history --yes
int RunTests(const Invocation& invocation);           // tests
int RunExportTest(const Invocation& invocation);      // export-test TEST
int RunReport(const Invocation& invocation);          // report TEST (report_command.cpp)
int RunChannels(const Invocation& invocation);        // channels export|import FILE

}  // namespace tcs::cli
