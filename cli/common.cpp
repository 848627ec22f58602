// What the commands share: starting as the window does, terminal progress, Ctrl+C.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "cli/commands.h"
#include "acquisition/program_tables.h"
#include "acquisition/bench.h"
#include "store/database.h"
#include "support/app_dir.h"
#include "support/errno_text.h"
#include "support/printable.h"

namespace tcs::cli {

bool Invocation::HasFlag(const std::string& flag) const {
  for (const std::string& f : flags)
    if (f == flag) return true;
  return false;
}

Database* StartProgram(const Invocation& invocation, std::string* error) {
  if (access(invocation.dir.c_str(), W_OK | X_OK) != 0) {
    const int reason = errno;
    *error = "程序文件夹 " + invocation.dir + " 无法使用：" + ErrnoText(reason);
    return nullptr;
  }
  SetAppDir(invocation.dir);
  if (invocation.bench == nullptr) {
    *error = "没有 " + invocation.dir + " 的测试台";
    return nullptr;
  }
  Bench& bench = *invocation.bench;
  const std::string path = bench.Db().Path();
  try {
    // Closed with the command's bench, after its log has gone into ZEB_DATA.db.
    CreateTables(bench.Db(), bench.Archive());
    bench.Db().Connect();
  } catch (const DbError& e) {
    *error = std::string("数据库出错：") + e.what();
    return nullptr;
  }
  if (!bench.Acquisition().config.Load(bench.Db())) {
    *error = "无法从 " + path + " 读取配置（详见 " + invocation.dir + "Log/ 中的 Except 日志）";
    return nullptr;
  }
  return &bench.Db();
}

bool FindDatabase(const Invocation& invocation, const std::string& name) {
  // stat() only: opening one of the database's files outside SQLite would drop the locks that
  // this process's connections hold on it.
  struct stat st {};
  if (stat(invocation.dir.c_str(), &st) != 0) {
    const int reason = errno;
    Fail(name, "程序文件夹 " + invocation.dir + " 无法使用：" + ErrnoText(reason));
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    Fail(name, invocation.dir + " 不是文件夹");
    return false;
  }
  const std::string database = invocation.dir + "ZEB_DATA.db";
  if (stat(database.c_str(), &st) != 0) {
    const int reason = errno;
    if (reason == ENOENT) {
      Fail(name, "这里没有测试数据库：" + invocation.dir + " 中没有 ZEB_DATA.db");
    } else {
      Fail(name, "无法查看数据库 " + database + "：" + ErrnoText(reason));
    }
    return false;
  }
  return true;
}

Database* StartCommand(const Invocation& invocation, const std::string& name,
                       TerminalStatus* stoppable, DatabaseUse use) {
  if (use == DatabaseUse::kExisting && !FindDatabase(invocation, name)) return nullptr;
  struct stat st {};
  const std::string database = invocation.dir + "ZEB_DATA.db";
  const bool is_new = stat(database.c_str(), &st) != 0 && errno == ENOENT;
  std::string error;
  Database* const db = StartProgram(invocation, &error);
  if (db == nullptr) {
    Fail(name, error);
    return nullptr;
  }
  // Never silently: a command that stores something says when it began a new database.
  if (is_new) std::printf("这里原来没有测试数据库，已新建 %s\n", database.c_str());
  if (stoppable != nullptr) {
    stoppable->StopFlag() = false;
    InstallStopOnInterrupt(*stoppable);
  }
  return db;
}

std::string SqliteReasonsInChinese(const std::string& text) {
  // SQLite's own words for its result codes, as sqlite3_errstr() and sqlite3_errmsg() give them.
  static const struct {
    const char* english;
    const char* chinese;
  } kReasons[] = {
      {"database table is locked", "数据库的表正被另一个连接使用"},
      {"database is locked", "数据库正被另一个程序使用"},
      {"database disk image is malformed", "数据库文件已损坏"},
      {"file is not a database", "不是数据库文件"},
      {"unable to open database file", "无法打开数据库文件"},
      {"disk I/O error", "磁盘读写出错"},
      {"attempt to write a readonly database", "数据库是只读的"},
      {"database or disk is full", "数据库或磁盘已满"},
      {"out of memory", "内存不足"},
  };
  std::string result = text;
  for (const auto& reason : kReasons) {
    const std::string english = reason.english;
    for (size_t at = result.find(english); at != std::string::npos; at = result.find(english, at)) {
      result.replace(at, english.size(), reason.chinese);
    }
  }
  return result;
}

void Fail(const std::string& name, const std::string& text) {
  const std::string line =
      "tcscan-cli " + name + ": " + PrintableText(SqliteReasonsInChinese(text)) + "\n";
  std::fputs(line.c_str(), stderr);
}

int TestIdArgument(const Invocation& invocation, const std::string& name, long long* id) {
  if (!invocation.flags.empty()) {
    Fail(name, "不认识的选项 " + invocation.flags.front());
    return kUsageExitCode;
  }
  if (invocation.positional.size() != 1) {
    Fail(name, "需要一个测试编号（见 tcscan-cli tests）");
    return kUsageExitCode;
  }
  const std::string& text = invocation.positional[0];
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  if (!digits) {
    Fail(name, "“" + PrintableExcerpt(text, 32) +
                   "”不是测试编号（测试编号是正整数，见 tcscan-cli tests）");
    return kUsageExitCode;
  }
  errno = 0;
  *id = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE) {
    Fail(name, "测试编号 " + PrintableExcerpt(text, 40) + " 超出范围（最大为 " +
                   std::to_string(std::numeric_limits<long long>::max()) + "）");
    return kUsageExitCode;
  }
  if (*id < 1) {
    Fail(name, "测试编号从 1 开始（见 tcscan-cli tests）");
    return kUsageExitCode;
  }
  return 0;
}

namespace {

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

volatile std::sig_atomic_t interrupts = 0;
// The stop flag of the status the running command reports to; null when none is armed.
std::atomic<std::atomic<bool>*> stop_target{nullptr};

// Ctrl+C, a termination request and a hang-up of the terminal stop the work alike: the running
// import rolls its file back and keeps what was committed, an export keeps what it wrote.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnInterrupt(int signal_number) {
  // Lock-free atomics: safe in a signal handler.
  if (std::atomic<bool>* stop = stop_target.load()) *stop = true;
  if (++interrupts >= 2) {
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
  }
}

}  // namespace

void InstallStopOnInterrupt(TerminalStatus& status) {
  stop_target = &status.StopFlag();
  for (int signal_number : kStopSignals) std::signal(signal_number, OnInterrupt);
}

TerminalStatus::TerminalStatus() : tty_(isatty(STDOUT_FILENO) != 0) {}

TerminalStatus::~TerminalStatus() {
  std::atomic<bool>* own = &StopFlag();
  stop_target.compare_exchange_strong(own, nullptr);
  EndBarLine();
}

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
