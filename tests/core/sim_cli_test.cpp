// tcscan-sim's command line, and the executable itself: serving, signals and the generators.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "link/frame.h"
#include "sim/cli.h"
#include "sim/files.h"
#include "sim/sim_process.h"

namespace tcs::sim {
namespace {

// A thin wrapper so each case reads as a plain list of arguments.
bool Parse(const std::vector<std::string>& args, CliCommand* out, std::string* error) {
  return ParseCommandLine(args, out, error);
}

TEST(CommandLineTest, FillsTheOptions) {
  CliCommand c;
  std::string error;
  // With no write option the mode is serving; the values exercise a negative decimal for --base,
  // an exponent for --amplitude and a negative --return-after, while --modules -1 is refused
  // further down.
  ASSERT_TRUE(Parse({"--modules",
                     "8",
                     "--report-modules",
                     "255",
                     "--decimals",
                     "1",
                     "--types",
                     "0,7,12",
                     "--product",
                     "P 1",
                     "--model",
                     "M",
                     "--base",
                     "-5.5",
                     "--step",
                     "0",
                     "--amplitude",
                     "1e1",
                     "--period-step",
                     "0.25",
                     "--noise",
                     "0.1",
                     "--seed",
                     "9",
                     "--drop-every",
                     "3",
                     "--corrupt-every",
                     "4",
                     "--stray",
                     "2",
                     "--delay",
                     "50",
                     "--pace",
                     "--short",
                     "5",
                     "--hangup-after",
                     "6",
                     "--return-after",
                     "-1",
                     "--link",
                     "/tmp/x"},
                    &c, &error))
      << error;
  const SimOptions& o = c.options;
  EXPECT_EQ(c.mode, CliMode::kServe);
  EXPECT_EQ(o.modules, 8);
  // The reported module count may differ from the real one: 255 is accepted with 8 modules.
  EXPECT_EQ(o.reported_modules, 255);
  EXPECT_EQ(o.decimals_code, 1);
  EXPECT_EQ(o.sensor_types, (std::vector<int>{0, 7, 12}));
  EXPECT_EQ(o.product_number, "P 1");
  EXPECT_EQ(o.model, "M");
  EXPECT_DOUBLE_EQ(o.base, -5.5);
  EXPECT_DOUBLE_EQ(o.channel_step, 0.0);
  EXPECT_DOUBLE_EQ(o.amplitude, 10.0);
  EXPECT_DOUBLE_EQ(o.period_step, 0.25);
  EXPECT_DOUBLE_EQ(o.noise, 0.1);
  EXPECT_EQ(o.seed, 9u);
  EXPECT_EQ(o.drop_every, 3);
  EXPECT_EQ(o.corrupt_every, 4);
  EXPECT_EQ(o.stray_bytes, 2);
  EXPECT_EQ(o.delay_ms, 50);
  EXPECT_TRUE(o.pace);
  EXPECT_EQ(o.short_channels, 5);
  EXPECT_EQ(o.hangup_after, 6);
  EXPECT_EQ(o.return_after_s, -1);
  EXPECT_EQ(o.link_path, "/tmp/x");

  // c is reused: this parse switches the mode to writing records and reads the start time, step
  // and count.
  ASSERT_TRUE(Parse({"--write-records", "r.bin", "--start", "2023-05-06 10:20:30", "--step-s", "60",
                     "--count", "3", "--modules", "1"},
                    &c, &error));
  EXPECT_EQ(c.mode, CliMode::kWriteRecords);
  EXPECT_EQ(c.file, "r.bin");
  EXPECT_EQ(c.start.minute, 20);
  EXPECT_EQ(c.step_s, 60);
  EXPECT_EQ(c.count, 3);
  // The information file may name any module count.
  ASSERT_TRUE(Parse({"--write-information", "i.bin", "--modules", "9"}, &c, &error));
  // "--modules 9" alone is refused in the next test, so the module range depends on the mode.
  EXPECT_EQ(c.options.modules, 9);
}

TEST(CommandLineTest, RejectsBadArguments) {
  // Each error must contain the case's first argument, so with two write options the message names
  // --write-records, and a bad value such as the comma decimal "25,5" is reported under its
  // option.
  const std::vector<std::vector<std::string>> cases = {
      {"--frobnicate"},
      {"--modules"},
      {"--modules", "9"},
      {"--modules", "two"},
      {"--modules", "-1"},
      {"--types", "1,,2"},
      {"--types", "1,300"},
      {"--base", "25,5"},
      {"--delay", "10ms"},
      {"--start", "2023-02-30 00:00:00"},
      {"--write-records", "a.bin", "--write-alarms", "b.bin"},
      {"--write-information", ""},
  };
  for (const auto& args : cases) {
    CliCommand c;
    std::string error;
    EXPECT_FALSE(Parse(args, &c, &error)) << args[0];
    EXPECT_NE(error.find(args[0]), std::string::npos) << error;  // names the option
  }
}

TEST(CommandLineTest, HelpNamesEveryOption) {
  CliCommand c;
  std::string error;
  // --help chooses the help mode even after other options.
  ASSERT_TRUE(Parse({"--modules", "1", "--help"}, &c, &error));
  EXPECT_EQ(c.mode, CliMode::kHelp);
  const std::string help = HelpText();
  for (const char* option : {"--modules",
                             "--report-modules",
                             "--decimals",
                             "--types",
                             "--product",
                             "--model",
                             "--base",
                             "--step",
                             "--amplitude",
                             "--period-step",
                             "--noise",
                             "--seed",
                             "--drop-every",
                             "--corrupt-every",
                             "--stray",
                             "--delay",
                             "--pace",
                             "--short",
                             "--hangup-after",
                             "--return-after",
                             "--link",
                             "--write-records",
                             "--write-information",
                             "--write-alarms",
                             "--start",
                             "--step-s",
                             "--count",
                             "--help"}) {
    // Each option must appear with two spaces before it and one after, so "--step" is not
    // satisfied by the entry for "--step-s".
    EXPECT_NE(help.find(std::string("  ") + option + " "), std::string::npos) << option;
  }
}

// ---- the executable ------------------------------------------------------------------------

using Child = tcs::sim::SimProcess;

// Starts the simulator binary at TCSCAN_SIM_PATH with these arguments, giving its pid and the
// stream of its output.
Child Spawn(const std::vector<std::string>& args) {
  return tcs::sim::SpawnSimulator(TCSCAN_SIM_PATH, args);
}

// The exit code, or -1 when the child is still running after 30 s (it is then killed).
int Wait(Child* child) {
  int status = 0;
  for (int i = 0; i < 3000; ++i) {
    if (waitpid(child->pid, &status, WNOHANG) == child->pid) {
      fclose(child->out);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // After the timeout the child is killed and reaped with a blocking wait.
  kill(child->pid, SIGKILL);
  waitpid(child->pid, &status, 0);
  fclose(child->out);
  return -1;
}

// Gives an empty string for a file that cannot be opened, so the size checks fail plainly.
std::string ReadAll(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
  }
  return out;
}

class ExecutableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so dir then names the folder it created.
    char dir[] = "/tmp/sim_exe_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    // Removes the whole folder, with any files the simulator wrote into it.
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string dir_;
};

TEST_F(ExecutableTest, ServesUntilTerminatedAndRemovesItsLink) {
  const std::string link = dir_ + "/scanner";
  Child child = Spawn({"--modules", "1", "--link", link, "--types", "3"});
  ASSERT_NE(child.out, nullptr);
  char line[256] = {};
  // The simulator's first output line is the pseudo-terminal path it serves, ending in a newline.
  ASSERT_NE(std::fgets(line, sizeof line, child.out), nullptr);
  std::string path(line);
  ASSERT_FALSE(path.empty());
  ASSERT_EQ(path.back(), '\n');
  path.pop_back();
  EXPECT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
  char target[256] = {};
  // The link must point at that same path; readlink adds no terminator, hence the zeroed buffer
  // and the size less one.
  ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(path, target);

  const int fd = open(link.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios tio{};
  tcgetattr(fd, &tio);
  // Raw mode keeps the terminal layer from translating or echoing bytes of the binary frames.
  cfmakeraw(&tio);
  tcsetattr(fd, TCSANOW, &tio);
  const std::string request = HexToBytes(BuildFrame("00026101"));
  ASSERT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  std::string reply;
  // Reads until 8 bytes have come, or for up to 100 polls of 100 ms, about 10 s; the 12 hex digits
  // compared below are the first 6 bytes.
  for (int i = 0; i < 100 && reply.size() < 8; ++i) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[64];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) reply.append(buffer, static_cast<size_t>(n));
  }
  // Module 1 has type code 03; the reply passes the program's check.
  EXPECT_EQ(BytesToHex(reply).substr(0, 12), "FE0003610103");
  // CheckReply must give back the reply unchanged, which it does when it accepts it for this
  // request.
  EXPECT_EQ(CheckReply(BuildFrame("00026101"), BytesToHex(reply)), BytesToHex(reply));
  close(fd);

  // SIGTERM must end the simulator with code 0 and remove the link, which lstat then cannot find.
  kill(child.pid, SIGTERM);
  EXPECT_EQ(Wait(&child), 0);
  struct stat st {};
  EXPECT_NE(lstat(link.c_str(), &st), 0);
}

TEST_F(ExecutableTest, WritesTheInstrumentsFiles) {
  // Each case checks the file's size and the bytes_hex.size() / 2 bytes at offset: the second
  // record's time sits past its four-byte tag, one second after --start; offset 13 of the
  // information file holds the module count; the first alarm's time follows its tag.
  const struct {
    std::vector<std::string> args;
    size_t size;
    size_t offset;
    std::string bytes_hex;
  } cases[] = {
      {{"--write-records", dir_ + "/0001.BIN", "--start", "2023-05-06 10:20:30", "--step-s", "1",
        "--count", "3", "--modules", "1"},
       3 * kRecordSize,
       kRecordSize + 4,
       "07E705060A141F"},
      {{"--write-information", dir_ + "/INFORMATION.BIN", "--modules", "4", "--decimals", "1"},
       kInformationSize,
       13,
       "0401"},
      {{"--write-alarms", dir_ + "/ALARM.BIN", "--count", "5", "--start", "2023-05-06 10:20:30"},
       5 * kAlarmRecordSize,
       4,
       "07E705060A141E"},
  };
  for (const auto& c : cases) {
    Child child = Spawn(c.args);
    ASSERT_EQ(Wait(&child), 0) << c.args[0];
    // args[1] is the output path in every case.
    const std::string file = ReadAll(c.args[1]);
    ASSERT_EQ(file.size(), c.size) << c.args[0];
    EXPECT_EQ(BytesToHex(file.substr(c.offset, c.bytes_hex.size() / 2)), c.bytes_hex) << c.args[0];
  }
}

// Help exits with 0, usage errors such as a module count out of range or an unknown option with 2,
// and a failure of the work itself, here writing into a missing folder, with 1.
TEST_F(ExecutableTest, ExitCodesTellUsageErrorsAndFailures) {
  const struct {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"--help"}, 0},
      {{"--modules", "12"}, 2},
      {{"--unknown"}, 2},
      {{"--write-information", dir_ + "/no/such/folder/INFORMATION.BIN"}, 1},
  };
  for (const auto& c : cases) {
    Child child = Spawn(c.args);
    EXPECT_EQ(Wait(&child), c.code) << c.args[0];
  }
}

}  // namespace
}  // namespace tcs::sim
