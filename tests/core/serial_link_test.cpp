// The serial link on a pseudo-terminal whose master side plays the instrument byte by byte.
#include "link/serial_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "link/frame.h"
#include "link/line_settings.h"
#include "sim/simulator.h"
#include "tests/core/log_fixture.h"

namespace tcs {
namespace {

using Clock = std::chrono::steady_clock;

// These tests check behaviour, not speed: a receive that must last its budget is shown to last
// at least that long; one that must return early gets a budget far longer than the bound "it
// returns at all within 10 s"; replies that must arrive within a budget get a generous one.
constexpr uint32_t kBudgetMs = 250;
constexpr uint32_t kReplyBudgetMs = 1500;  // a normal receive that must see a reply
constexpr uint32_t kLongBudgetMs = 60000;  // a receive that must end early
constexpr int64_t kReturnsMs = 10000;

const char kModuleCountFrame[] = "FE000122F0490A";  // request 22: module count
const char kModuleCountReply[] = "FE00022208B882";  // 8 modules, correct checksum

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

double ThreadCpuMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// A temporary AppDir and a pinned clock; the lines of the log "except" can be taken out.
class LinkLogTest : public LogFixture {
 protected:
  LinkOptions link_;  // how the receives of the test wait (no fast receive, no tick offset)

  // Every line of the log "except" so far, without its time stamp; the file is removed.
  std::vector<std::string> TakeExceptLines() {
    std::vector<std::string> lines;
    const std::string text = ReadLog("except");
    if (text == "<missing>") return lines;
    std::filesystem::remove(LogPath("except"));
    size_t pos = 0;
    while (pos < text.size()) {
      const size_t end = text.find("\r\n", pos);
      const std::string line = text.substr(pos, end - pos);
      const size_t stamp_end = line.find("] ");
      lines.push_back(stamp_end == std::string::npos ? line : line.substr(stamp_end + 2));
      if (end == std::string::npos) break;
      pos = end + 2;
    }
    return lines;
  }
};

// A pseudo-terminal pair: the program opens the slave by its name, the test writes and reads
// the master as the instrument would.
class PtyPair {
 public:
  PtyPair() {
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty failed: errno " << errno;
      return;
    }
    name_ = name;
  }
  ~PtyPair() {
    CloseMaster();
    if (slave_ >= 0) close(slave_);
  }

  const std::string& name() const { return name_; }
  int slave() const { return slave_; }

  void Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  void SendHex(const std::string& hex) { Send(HexToBytes(hex)); }

  // What the program wrote, as hex text, gathered until nothing more comes for a while.
  std::string ReceiveHex(int quiet_ms) {
    std::string bytes;
    pollfd pfd{master_, POLLIN, 0};
    char buffer[256];
    while (poll(&pfd, 1, quiet_ms) > 0) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<size_t>(n));
    }
    return BytesToHex(bytes);
  }

  // The first `count` bytes the program writes, as hex text; fewer only when they do not come
  // within 10 s.
  std::string ReceiveHexCount(size_t count) {
    std::string bytes;
    pollfd pfd{master_, POLLIN, 0};
    char buffer[256];
    while (bytes.size() < count && poll(&pfd, 1, 10000) > 0) {
      const ssize_t n = read(master_, buffer, std::min(sizeof buffer, count - bytes.size()));
      if (n <= 0) break;
      bytes.append(buffer, static_cast<size_t>(n));
    }
    return BytesToHex(bytes);
  }

  // Waits until the slave side holds `count` bytes (the pty moves them over asynchronously).
  bool WaitQueued(int count) {
    for (int i = 0; i < 2000; ++i) {
      int queued = 0;
      ioctl(slave_, FIONREAD, &queued);
      if (queued == count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string name_;
};

class SerialLinkTest : public LinkLogTest {
 protected:
  void SetUp() override {
    LinkLogTest::SetUp();
    port_ = OpenPort(pty_.name(), 115200, 1, 8, 0);
    ASSERT_NE(port_, kInvalidPort);
  }
  void TearDown() override {
    ClosePort(port_);
    LinkLogTest::TearDown();
  }

  PtyPair pty_;
  PortHandle port_ = kInvalidPort;
};

// ---- ticks ---------------------------------------------------------------------------------

TEST(TicksTest, DifferencesAreTakenModulo2To32) {
  struct Case {
    uint32_t start, now, elapsed;
  };
  const Case cases[] = {
      {1000, 1250, 250},
      {0xFFFFFFF0u, 0x10u, 0x20u},  // across the wrap
      {0xFFFFFFFFu, 0u, 1u},
      {7, 7, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TicksSince(c.start, c.now), c.elapsed) << c.start << " -> " << c.now;
  }
}

TEST(ReceiveClockTest, WaitsOutTheBudgetAcrossTheWrapInStoppableSlices) {
  struct Case {
    uint32_t start, now, budget;
    bool stoppable;
    uint64_t wait;
  };
  const Case cases[] = {
      {1000, 1000, 250, false, 251},  // the tick must pass the budget: one more
      {1000, 1249, 250, false, 2},
      {1000, 1250, 250, false, 1},
      {1000, 1251, 250, false, 0},  // over: the receive returns
      {0xFFFFFFF0u, 0x10u, 250, false, 219},
      {0xFFFFFF9Bu, 150u, 250, false, 0},  // 251 ms across the wrap
      {1000, 1000, 0, false, 1},
      {1000, 1001, 0, false, 0},
      {0, 0, 0xFFFFFFFFu, false, 0x100000000u},
      {1000, 1000, 60000, true, 50},  // a stop flag is looked at every 50 ms
      {1000, 60990, 60000, true, 11},
      {1000, 61001, 60000, true, 0},
      {1000, 1000, 20, true, 21},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReceiveWaitMs(c.start, c.now, c.budget, c.stoppable), c.wait)
        << c.start << " " << c.now << " " << c.budget << " " << c.stoppable;
  }
}

TEST_F(SerialLinkTest, ReceiveAcrossTheTickWrapStillLastsItsBudget) {
  // Put the tick 100 ms before the wrap: a receive that compared raw ticks would return at once
  // (or never).
  link_.tick_offset = 0xFFFFFFFFu - 100u - TickCount() + 1u;
  ASSERT_GT(TickCount(link_.tick_offset), 0xFFFFFF00u);
  const auto start = Clock::now();
  EXPECT_EQ(ReceiveFrame(port_, kBudgetMs, link_), "");
  EXPECT_GE(MsSince(start), kBudgetMs);
  EXPECT_LT(TickCount(link_.tick_offset), 0x80000000u);  // the tick did wrap during the receive
}

// ---- exchange ------------------------------------------------------------------------------

TEST_F(SerialLinkTest, ExchangeSendsTheFrameAndChecksTheReply) {
  struct Case {
    const char* label;
    const char* reply;  // sent by the instrument after the frame; empty: it stays silent
    const char* result;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"accepted", kModuleCountReply, kModuleCountReply, {}},
      {"bad checksum", "FE00022209B882", "", {"crc err : FE00022209B882"}},
      {"no reply", "", "", {"crc err : "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string seen;
    std::thread instrument([&] {
      // The reply follows the whole frame, however late the frame comes.
      seen = pty_.ReceiveHexCount(HexToBytes(kModuleCountFrame).size());
      pty_.SendHex(c.reply);
    });
    const auto start = Clock::now();
    const std::string result = ExchangeFrame(port_, kModuleCountFrame, kReplyBudgetMs, link_);
    const int64_t elapsed = MsSince(start);
    instrument.join();
    EXPECT_EQ(seen, kModuleCountFrame);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(TakeExceptLines(), c.log);
    EXPECT_GE(elapsed, kReplyBudgetMs);  // normal mode: the receive lasts its whole budget
  }
}

TEST_F(SerialLinkTest, FastReceiveReturnsOnceTheReplyIsComplete) {
  struct Case {
    bool fast;
    std::string result;
    bool whole_budget;
  };
  // The complete reply waits when the receive starts; two more bytes follow once the receive
  // has taken it.
  const Case cases[] = {
      {false, std::string(kModuleCountReply) + "ABCD", true},
      {true, kModuleCountReply, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fast ? "fast" : "normal");
    link_.fast_receive = c.fast;
    const uint32_t budget = c.whole_budget ? kReplyBudgetMs : kLongBudgetMs;
    pty_.SendHex(kModuleCountReply);
    ASSERT_TRUE(pty_.WaitQueued(static_cast<int>(HexToBytes(kModuleCountReply).size())));
    std::thread instrument([&] {
      pty_.WaitQueued(0);
      pty_.SendHex("ABCD");
    });
    const auto start = Clock::now();
    const std::string text = ReceiveFrame(port_, budget, link_);
    const int64_t elapsed = MsSince(start);
    instrument.join();
    EXPECT_EQ(text, c.result);
    if (c.whole_budget) {
      EXPECT_GE(elapsed, budget);
    } else {
      EXPECT_LT(elapsed, kReturnsMs);
    }
    tcflush(pty_.slave(), TCIFLUSH);  // drop the late bytes of the fast case
  }
}

TEST_F(SerialLinkTest, AStopRequestEndsALongReceiveWithWhatCame) {
  struct Case {
    const char* label;
    bool reply;  // the instrument answers at 20 ms
    bool lost;   // the other side hangs up (the receive would sleep out its budget); last
  };
  const Case cases[] = {
      {"reply then quiet", true, false}, {"silent", false, false}, {"hung up", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::atomic<bool> stop{false};
    std::atomic<bool> returned{false};
    // Whether the receive still went on when the stop came: it ends because of the stop, not
    // at the reply or the hang-up (a receive that did would have returned 150 ms before).
    std::atomic<bool> receiving_at_stop{false};
    // The reply waits when the receive starts: the stop comes once the receive has taken it.
    if (c.reply) {
      pty_.SendHex(kModuleCountReply);
      ASSERT_TRUE(pty_.WaitQueued(static_cast<int>(HexToBytes(kModuleCountReply).size())));
    }
    std::thread user([&] {
      if (c.reply) pty_.WaitQueued(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (c.lost) pty_.CloseMaster();
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      receiving_at_stop = !returned.load();
      stop = true;
    });
    const auto start = Clock::now();
    const std::string text = ReceiveFrame(port_, kLongBudgetMs, link_, &stop);
    returned = true;
    const int64_t elapsed = MsSince(start);
    user.join();
    EXPECT_EQ(text, c.reply ? kModuleCountReply : "");
    EXPECT_TRUE(receiving_at_stop.load()) << "the receive ended before it was asked to stop";
    EXPECT_LT(elapsed, kReturnsMs);
  }
  // Without a stop flag nothing changes: the whole budget.
  const auto start = Clock::now();
  std::atomic<bool> never{false};
  EXPECT_EQ(ReceiveFrame(port_, kBudgetMs, link_, &never), "");
  EXPECT_GE(MsSince(start), kBudgetMs);
}

TEST_F(SerialLinkTest, FastReceiveWaitsForTheWholeFrame) {
  // A reply cut in two keeps the receive going until its second half arrives.
  link_.fast_receive = true;
  std::thread instrument([&] {
    pty_.SendHex("FE000222");
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    pty_.SendHex("08B882");
  });
  const auto start = Clock::now();
  const std::string text = ReceiveFrame(port_, kLongBudgetMs, link_);
  const int64_t elapsed = MsSince(start);
  instrument.join();
  // The whole reply: the receive went on past the first half, whenever the second came.
  EXPECT_EQ(text, kModuleCountReply);
  EXPECT_LT(elapsed, kReturnsMs);
}

// ---- input limit ---------------------------------------------------------------------------

TEST_F(SerialLinkTest, MoreThan1024WaitingBytesAreDiscarded) {
  struct Case {
    int queued;
    int reported;
    int left;
  };
  const Case cases[] = {{1024, 1024, 1024}, {1025, 0, 0}, {1500, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queued);
    pty_.Send(std::string(static_cast<size_t>(c.queued), '\x55'));
    ASSERT_TRUE(pty_.WaitQueued(c.queued));
    EXPECT_EQ(BytesWaiting(port_), c.reported);
    int left = -1;
    ioctl(pty_.slave(), FIONREAD, &left);
    EXPECT_EQ(left, c.left);
    tcflush(pty_.slave(), TCIFLUSH);
  }
}

TEST_F(SerialLinkTest, ReceiveDropsAnOverrunAndGoesOn) {
  pty_.Send(std::string(1500, '\x55'));
  ASSERT_TRUE(pty_.WaitQueued(1500));
  std::thread instrument([&] {
    // The reply comes once the receive has dropped the overrun (it would go with it).
    pty_.WaitQueued(0);
    pty_.SendHex(kModuleCountReply);
  });
  link_.fast_receive = true;  // returns with the reply, however late it comes
  const std::string text = ReceiveFrame(port_, kLongBudgetMs, link_);
  instrument.join();
  EXPECT_EQ(text, kModuleCountReply);  // none of the 1500 bytes, the later reply in full
}

// ---- with the simulator -------------------------------------------------------------------

TEST_F(LinkLogTest, ExchangeWithTheSimulatorAtLineSpeed) {
  sim::SimOptions options;
  options.modules = 8;
  options.pace = true;
  sim::Simulator instrument(options);
  ASSERT_TRUE(instrument.Start());
  PortHandle port = OpenPort(instrument.PtyPath(), 115200, 1, 8, 0);
  ASSERT_NE(port, kInvalidPort);
  const std::string expected = BytesToHex(sim::ReplyFrame(0x22, std::string(1, '\x08')));
  for (const bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast" : "normal");
    link_.fast_receive = fast;
    const uint32_t budget = fast ? kLongBudgetMs : kReplyBudgetMs;
    const auto start = Clock::now();
    EXPECT_EQ(ExchangeFrame(port, BuildFrame("000122"), budget, link_), expected);
    const int64_t elapsed = MsSince(start);
    if (fast) {
      EXPECT_LT(elapsed, kReturnsMs);
    } else {
      EXPECT_GE(elapsed, budget);
    }
  }
  EXPECT_TRUE(TakeExceptLines().empty());
  ClosePort(port);
}

// ---- failures ------------------------------------------------------------------------------

TEST_F(SerialLinkTest, FailedWriteIsLoggedAndNothingIsReceived) {
  PortHandle closed = OpenPort("", 115200, 1, 8, 0);
  ASSERT_EQ(closed, kInvalidPort);
  {
    // A handle that was open and has been closed since.
    PtyPair other;
    closed = OpenPort(other.name(), 115200, 1, 8, 0);
    ASSERT_NE(closed, kInvalidPort);
    close(closed);
  }
  struct Case {
    const char* label;
    PortHandle handle;
    const char* log;
  };
  const Case cases[] = {
      {"invalid", kInvalidPort, "send bad 0A...errorcode:9"},
      {"closed", closed, "send bad 0A...errorcode:9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto start = Clock::now();
    EXPECT_EQ(ExchangeFrame(c.handle, kModuleCountFrame, kLongBudgetMs, link_), "");
    EXPECT_LT(MsSince(start), kReturnsMs);  // no receive after a failed write
    EXPECT_EQ(TakeExceptLines(), std::vector<std::string>{c.log});
  }
}

TEST_F(SerialLinkTest, LostPeerCostsTheBudgetButNoCpu) {
  pty_.CloseMaster();  // the instrument (or the USB adapter) goes away

  const double cpu_start = ThreadCpuMs();
  const auto start = Clock::now();
  EXPECT_EQ(ReceiveFrame(port_, kBudgetMs, link_), "");
  const int64_t elapsed = MsSince(start);
  const double cpu = ThreadCpuMs() - cpu_start;
  EXPECT_GE(elapsed, kBudgetMs);
  // CPU time only grows with the load of others less than wall time does: a receive that
  // spins burns its whole budget.
  EXPECT_LT(cpu, kBudgetMs / 4.0) << "the receive spins on a hung-up port";

  // Writing to it fails like any failed write.
  EXPECT_EQ(ExchangeFrame(port_, kModuleCountFrame, 5000, link_), "");
  const std::vector<std::string> log = TakeExceptLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("send bad 0A...errorcode:", 0), 0u) << log[0];
  EXPECT_NE(log[0], "send bad 0A...errorcode:0");
}

// ---- opening -------------------------------------------------------------------------------

TEST_F(SerialLinkTest, PortHeldElsewhereCannotBeOpenedUntilClosed) {
  EXPECT_EQ(OpenPort(pty_.name(), 115200, 1, 8, 0), kInvalidPort);

  // Held by another process too.
  const pid_t child = fork();
  if (child == 0) _exit(OpenPort(pty_.name(), 115200, 1, 8, 0) == kInvalidPort ? 0 : 1);
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  int exclusive = 0;
  ASSERT_EQ(ioctl(pty_.slave(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 1);

  ClosePort(port_);
  EXPECT_EQ(port_, kInvalidPort);
  ASSERT_EQ(ioctl(pty_.slave(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);  // others may open it again
  port_ = OpenPort(pty_.name(), 115200, 1, 8, 0);
  EXPECT_NE(port_, kInvalidPort);
}

TEST(OpenPortTest, RefusesWhatItCannotOpenOrConfigure) {
  PtyPair pty;
  struct Case {
    const char* label;
    std::string name;
    int baud, stop_bits, data_bits, parity;
  };
  const Case cases[] = {
      {"empty name", "", 115200, 1, 8, 0},
      {"no such device", "/dev/tcscan-no-such-port", 115200, 1, 8, 0},
      {"not a terminal", "/dev/null", 115200, 1, 8, 0},
      {"unknown baud rate", pty.name(), 12345, 1, 8, 0},
      {"data bits", pty.name(), 115200, 1, 9, 0},
      {"parity code", pty.name(), 115200, 1, 8, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(OpenPort(c.name, c.baud, c.stop_bits, c.data_bits, c.parity), kInvalidPort);
  }
  // A port that could not be configured was closed and left free.
  PortHandle port = OpenPort(pty.name(), 115200, 1, 8, 0);
  EXPECT_NE(port, kInvalidPort);
  ClosePort(port);
}

TEST(LineSettingsTest, MapsSpeedSizeParityAndStopBits) {
  struct Case {
    int baud, stop_bits, data_bits, parity;
    speed_t speed;
    tcflag_t size, parity_flags;
    bool two_stop_bits;
  };
  const Case cases[] = {
      {115200, 1, 8, 0, B115200, CS8, 0, false},
      {9600, 2, 7, 1, B9600, CS7, PARENB | PARODD, true},
      {19200, 1, 6, 2, B19200, CS6, PARENB, false},
      {38400, 3, 5, 3, B38400, CS5, PARENB | PARODD | CMSPAR, false},  // 3 stop bits: one
      {57600, 0, 8, 4, B57600, CS8, PARENB | CMSPAR, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    // Start from every flag set: whatever the port had before must not survive.
    termios tio;
    std::memset(&tio, 0xFF, sizeof tio);
    ASSERT_TRUE(SetLineSettings(&tio, c.baud, c.stop_bits, c.data_bits, c.parity));
    EXPECT_EQ(cfgetospeed(&tio), c.speed);
    EXPECT_EQ(cfgetispeed(&tio), c.speed);
    EXPECT_EQ(tio.c_cflag & CSIZE, c.size);
    EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CMSPAR), c.parity_flags);
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.two_stop_bits);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
  }
}

TEST(OpenPortTest, OpensNonBlockingWithTheSettingsApplied) {
  PtyPair pty;  // a pseudo-terminal keeps speed and stop bits (it forces 8 bits, no parity)
  PortHandle port = OpenPort(pty.name(), 9600, 2, 8, 0);
  ASSERT_NE(port, kInvalidPort);
  termios tio{};
  ASSERT_EQ(tcgetattr(pty.slave(), &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));
  EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(fcntl(port, F_GETFL) & O_NONBLOCK, 0);
  ClosePort(port);
}

TEST(OpenPortTest, RawModeCarriesEveryByteValue) {
  // A cooked terminal would turn CR into LF, eat ^C/^S/^Q or echo: every byte must pass as is.
  PtyPair pty;
  PortHandle port = OpenPort(pty.name(), 115200, 1, 8, 0);
  ASSERT_NE(port, kInvalidPort);
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  pty.Send(all);
  ASSERT_TRUE(pty.WaitQueued(256));
  EXPECT_EQ(ReceiveFrame(port, 20, LinkOptions()), BytesToHex(all));
  EXPECT_EQ(pty.ReceiveHex(20), "");  // nothing echoed back
  ClosePort(port);
}

// ---- port list -----------------------------------------------------------------------------

using ListPortsTest = LinkLogTest;  // for its temporary folder

TEST_F(ListPortsTest, ListsDeviceBackedTtysInNaturalOrder) {
  const std::string sys = dir_ + "sys/class/tty";
  const char* with_device[] = {"ttyS10", "ttyS2", "ttyUSB1", "ttyS0", "ttyACM0", "ttyUSB0"};
  const char* without_device[] = {"tty0", "console", "ptmx", "ttyS1"};
  for (const char* name : with_device)
    std::filesystem::create_directories(sys + "/" + name + "/device");
  for (const char* name : without_device) std::filesystem::create_directories(sys + "/" + name);
  std::filesystem::create_directories(sys + "/ttyS3");
  std::filesystem::create_symlink("/nonexistent/device",
                                  sys + "/ttyS3/device");  // a link is enough

  EXPECT_EQ(ListPorts({sys, "/fake/dev"}),
            (std::vector<std::string>{"/fake/dev/ttyACM0", "/fake/dev/ttyS0", "/fake/dev/ttyS2",
                                      "/fake/dev/ttyS3", "/fake/dev/ttyS10", "/fake/dev/ttyUSB0",
                                      "/fake/dev/ttyUSB1"}));

  EXPECT_TRUE(ListPorts({dir_ + "no-such-folder", "/fake/dev"}).empty());
}

}  // namespace
}  // namespace tcs
