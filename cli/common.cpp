// What the commands share: starting as the window does, terminal progress, Ctrl+C.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "live/test_state.h"
#include "store/database.h"
#include "support/app_dir.h"

namespace tcs::cli {

bool Invocation::HasFlag(const std::string& flag) const {
  for (const std::string& f : flags)
    if (f == flag) return true;
  return false;
}

bool StartProgram(const Invocation& invocation, std::string* error) {
  if (access(invocation.dir.c_str(), W_OK | X_OK) != 0) {
    *error = "the program folder " + invocation.dir + " is missing or not writable";
    return false;
  }
  SetAppDir(invocation.dir);
  // Closed at the end, after its log has gone into ZEB_DATA.db.
  static const SharedConnectionAtExit close_database;
  try {
    CreateTables();
    if (!ConnectDatabase()) {
      *error = "the database " + DatabasePath() + " could not be opened";
      return false;
    }
  } catch (const DbError& e) {
    *error = std::string("database: ") + e.what();
    return false;
  }
  if (!LoadConfigCache()) {
    *error = "the configuration could not be read from " + DatabasePath() + " (see Log/)";
    return false;
  }
  return true;
}


bool StartCommand(const Invocation& invocation, const std::string& name, bool stoppable) {
  std::string error;
  if (!StartProgram(invocation, &error)) {
    std::fprintf(stderr, "tcscan-cli %s: %s\n", name.c_str(), error.c_str());
    return false;
  }
  if (stoppable) {
    ProgressStop = false;
    InstallStopOnInterrupt();
  }
  return true;
}

namespace {

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

volatile std::sig_atomic_t interrupts = 0;

// Ctrl+C, a termination request and a hang-up of the terminal stop the work alike: the running
// import rolls its file back and keeps what was committed, an export keeps what it wrote.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnInterrupt(int signal_number) {
  ProgressStop = true;  // lock-free atomic: safe in a signal handler
  if (++interrupts >= 2) {
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
  }
}

}  // namespace

void InstallStopOnInterrupt() {
  for (int signal_number : kStopSignals) std::signal(signal_number, OnInterrupt);
}

TerminalStatus::TerminalStatus() : tty_(isatty(STDOUT_FILENO) != 0) {}

TerminalStatus::~TerminalStatus() { EndBarLine(); }

void TerminalStatus::EndBarLine() {
  if (bar_on_line_) std::fputs("\n", stdout);
  bar_on_line_ = false;
  std::fflush(stdout);
}

void TerminalStatus::StatusText(const std::string& text) {
  model_.Text(text);
  EndBarLine();
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
  last_percent_ = -1;
}

void TerminalStatus::StatusProgress(const std::string& maximum) {
  model_.Progress(maximum);
  last_percent_ = -1;
  Draw(true);
}

void TerminalStatus::StatusStep(int step) {
  model_.Step(step);
  Draw(false);
}

void TerminalStatus::StatusReset() {
  model_.Reset();
  if (model_.Exists()) Draw(false);  // a bar already at 0 % is not printed again
}

void TerminalStatus::StatusClose() {
  // The last state, unless it is on the screen already.
  if (model_.Exists() && model_.BarVisible()) Draw(false);
  model_.Close();
  EndBarLine();
}

void TerminalStatus::Message(const std::string& text) {
  EndBarLine();
  messages_.push_back(text);
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

void TerminalStatus::Draw(bool force) {
  if (!model_.Exists() || !model_.BarVisible()) return;
  const int percent = model_.Percent();
  if (tty_) {
    // Redraw at most every 100 ms unless the percentage is complete or forced.
    const long long now = NowMs();
    if (!force && percent == last_percent_) return;
    if (!force && percent != 100 && now - last_draw_ms_ < 100) return;
    last_draw_ms_ = now;
    last_percent_ = percent;
    const int width = 40;
    const int filled = percent * width / 100;
    std::printf("\r[%s%s] %3d%% %lld/%lld", std::string(filled, '#').c_str(),
                std::string(width - filled, '-').c_str(), percent, model_.Position(),
                model_.Maximum());
    bar_on_line_ = true;
    std::fflush(stdout);
  } else {
    // Plain lines: one at each tenth of the way, and when forced.
    const int tenth = percent / 10;
    if (!force && tenth == last_percent_) return;
    last_percent_ = tenth;
    std::printf("%d%% (%lld/%lld)\n", percent, model_.Position(), model_.Maximum());
    std::fflush(stdout);
  }
}

}  // namespace tcs::cli
