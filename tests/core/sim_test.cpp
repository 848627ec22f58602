// The simulator: reply bytes, request framing, faults, the pseudo-terminal service and the
// executable.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "link/device_float.h"
#include "link/frame.h"
#include "sim/instrument.h"
#include "sim/request_parser.h"
#include "sim/simulator.h"
#include "sim/value_model.h"
#include "support/app_dir.h"
#include "support/log.h"

namespace tcs::sim {
namespace {

using Clock = std::chrono::steady_clock;

// Short hex helpers: Bytes turns a hex literal into the raw bytes sent on the line, and Hex turns
// raw bytes back into hex so that failed comparisons print readably.
std::string Bytes(const std::string& hex) { return HexToBytes(hex); }
std::string Hex(const std::string& bytes) { return BytesToHex(bytes); }

// The command frame as the program sends it, as bytes.
std::string Command(const std::string& payload) { return HexToBytes(BuildFrame(payload)); }

// Runs four wire bytes through the program's own two decoding steps (wire order to device float,
// then to a double), so the tests compare what the program would read rather than the raw
// encoding.
double Decode(const std::string& four_bytes) {
  return DecodeDeviceFloat(WireToDeviceFloat(Hex(four_bytes)));
}

// A log folder of its own: rejected replies write a "crc err" line.
class LogInTemp : public ::testing::Environment {
 public:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the template has to be a writable array and not a
    // string literal; the folder it creates becomes the app folder for every test in this binary.
    char dir[] = "/tmp/sim_test_XXXXXX";
    // An ASSERT in SetUp ends the set-up there, so SetAppDir is never called with a template that
    // was not filled in.
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    SetAppDir(dir_);
  }
  // Removes the whole temporary folder, together with any logs the tests left in it.
  void TearDown() override { DeleteFolderTree(dir_); }

 private:
  std::string dir_;
};
// gtest takes ownership of the environment and runs its SetUp once before the first test and its
// TearDown after the last; registering it at namespace scope does this during static
// initialisation.
const auto* const kLogEnv = ::testing::AddGlobalTestEnvironment(new LogInTemp);

// ---- pure reply bytes ---------------------------------------------------------------------

TEST(ReplyFrameTest, PassesTheProgramsReplyCheckForEveryCommand) {
  // payload is the request hex as BuildFrame takes it: address, length (command plus parameters),
  // command and parameters. For example, "00026103" is address 00, two bytes, command 61 and
  // parameter 03. command and data are what the reply frame is built from.
  const struct {
    std::string payload;
    uint8_t command;
    std::string data;
  } cases[] = {
      {"000122", 0x22, Bytes("08")},
      {"000121", 0x21, "TC20240001"},
      {"000120", 0x20, "TCS-6400"},
      {"000123", 0x23, Bytes("01")},
      {"00026103", 0x61, Bytes("0305")},
      {"00026002", 0x60, Bytes("02") + EncodeDeviceFloat(25.5) + EncodeDeviceFloat(-3.1)},
  };
  for (const auto& c : cases) {
    // CheckReply hands back the reply it accepts, so a result equal to the reply itself is the
    // pass condition.
    const std::string reply = Hex(ReplyFrame(c.command, c.data));
    EXPECT_EQ(CheckReply(BuildFrame(c.payload), reply), reply) << c.payload;
    EXPECT_TRUE(IsCompleteFrame(reply)) << c.payload;
    EXPECT_EQ(reply.substr(0, 4), "FE00") << c.payload;
    // In reply hex, FE, 00, length and command take the first 8 characters and the checksum takes
    // the last 4, so what lies between must be exactly the data given.
    EXPECT_EQ(HexToBytes(reply.substr(8, reply.size() - 12)), c.data) << c.payload;
  }
  // A worked reply: FE 00, then length 02 (the command byte plus one data byte), command 22, data
  // 08, and the two checksum bytes B8 82.
  EXPECT_EQ(Hex(ReplyFrame(0x22, Bytes("08"))), "FE00022208B882");
}

// Eight modules are 64 channels. One echo byte plus 64 four-byte readings make 257 data bytes, and
// with the command byte the length is 258, which is 0x102 and does not fit the one length byte.
TEST(ReplyFrameTest, EightModulesOfReadingsSendTheLowByteOfTheLength) {
  std::string data = Bytes("40");
  // The echo byte 40 is the 64 channels asked for; the readings run from 20.0 to 83.0.
  for (int c = 0; c < 64; ++c) data += EncodeDeviceFloat(20.0 + c);
  const std::string reply = ReplyFrame(0x60, data);
  // Three header bytes, the 258 bytes the length should count and two checksum bytes make 263.
  ASSERT_EQ(reply.size(), 3u + 258u + 2u);
  // Only the low byte of 0x102 is sent, so the length field reads 2.
  EXPECT_EQ(static_cast<uint8_t>(reply[2]), 0x02);
  // The checksum still covers everything sent, so the reply passes once it is all in.
  EXPECT_FALSE(IsCompleteFrame(Hex(reply)));
  EXPECT_EQ(CheckReply(BuildFrame("00026040"), Hex(reply)), Hex(reply));
}

TEST(EncodeDeviceFloatTest, RoundTripsThroughTheProgramsDecoding) {
  // EXPECT_DOUBLE_EQ tolerates only a few units in the last place of a double. Values such as 0.1
  // or -123.456, which no binary float holds exactly, must still come back as the same double
  // after the program's decoding.
  for (double v : {0.0, 1.0, 25.0, -10.0, 100.0, 0.1, 3.14, -123.456, 25.3, 1234.5}) {
    const std::string bytes = EncodeDeviceFloat(v);
    // Every encoding is exactly four bytes, whatever the value's size or sign.
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_DOUBLE_EQ(Decode(bytes), v) << v;
  }
  EXPECT_EQ(Hex(EncodeDeviceFloat(25.0)), "0000C841");  // least significant byte first
}

// ---- request framing ----------------------------------------------------------------------

TEST(RequestParserTest, FindsFramesInANoisyByteStream) {
  // probe asks for command 22 with no parameter, and module3 asks for command 61 for module 03.
  // The frame of a three-byte payload is seven bytes: start byte, payload, two checksum bytes and
  // end code.
  const std::string probe = Command("000122");
  const std::string module3 = Command("00026103");
  std::string bad_crc = probe;
  // Index 4 is the first byte after the start byte and the payload, so flipping its low bit spoils
  // only the checksum.
  bad_crc[4] ^= 1;
  const struct {
    const char* name;
    std::vector<std::string> feeds;
    std::vector<std::string> expected;  // command byte + params, as hex
    // rejected counts the frame candidates the parser discarded after a failed check. The
    // huge-length case gives 0: the parser does not wait for the 240 bytes that F0 claims, but
    // finds the probe behind them without counting a rejection.
    int rejected;
  } cases[] = {
      {"one frame", {probe}, {"22"}, 0},
      {"two in one read", {probe + module3}, {"22", "6103"}, 0},
      {"split in three",
       {module3.substr(0, 2), module3.substr(2, 3), module3.substr(5)},
       {"6103"},
       0},
      {"noise first", {Bytes("0A0055") + probe}, {"22"}, 0},
      {"stray FE first", {Bytes("FE") + probe}, {"22"}, 0},
      {"FE and huge length first", {Bytes("FE00F0") + probe}, {"22"}, 0},
      {"bad checksum skipped", {bad_crc + probe}, {"22"}, 1},
      {"missing end code", {probe.substr(0, 6) + "\x0B" + probe}, {"22"}, 1},
  };
  for (const auto& c : cases) {
    // A new parser for each case, so buffered bytes and the rejection count never carry over.
    RequestParser parser;
    std::vector<std::string> got;
    // Each feed is one read from the line, and a frame may span several feeds; "split in three"
    // gives 2, 3 and 3 bytes of an 8-byte frame.
    for (const std::string& feed : c.feeds) {
      for (const Request& r : parser.Feed(feed)) {
        // The command byte and parameters are joined back into hex to match the expected strings.
        got.push_back(Hex(std::string(1, static_cast<char>(r.command)) + r.params));
      }
    }
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_EQ(parser.Rejected(), c.rejected) << c.name;
  }
}

TEST(RequestParserTest, WaitsForTheRestOfAFrame) {
  RequestParser parser;
  const std::string frame = Command("00026040");
  // The 8-byte frame for command 60 with parameter 40 is fed without its last byte, so nothing
  // comes out yet; the last byte then completes it and leaves nothing buffered.
  EXPECT_TRUE(parser.Feed(frame.substr(0, 7)).empty());
  const std::vector<Request> got = parser.Feed(frame.substr(7));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].command, 0x60);
  EXPECT_EQ(got[0].params, Bytes("40"));
  EXPECT_EQ(parser.Buffered(), 0u);
}

// ---- answers and faults, without the terminal ----------------------------------------------

Request Parsed(const std::string& payload) {
  // A fresh parser for each call. On a parse failure the EXPECT records it, and a default Request
  // lets the calling test go on.
  RequestParser parser;
  const std::vector<Request> got = parser.Feed(Command(payload));
  EXPECT_EQ(got.size(), 1u) << payload;
  return got.empty() ? Request() : got[0];
}

// What the program's reply check makes of each answer to `count` requests: "ok", "bad" (the
// check fails) or "-" (no answer).
std::vector<std::string> Outcomes(Instrument* instrument, const std::string& payload, int count) {
  std::vector<std::string> out;
  // The same payload is sent count times in a row, so the instrument's counters see consecutive
  // requests.
  for (int i = 0; i < count; ++i) {
    const std::optional<Answer> answer = instrument->Handle(Parsed(payload));
    if (!answer) {
      out.push_back("-");
      continue;
    }
    const std::string hex = Hex(answer->bytes);
    // Any result other than the reply itself means the program's check rejected it.
    out.push_back(CheckReply(BuildFrame(payload), hex) == hex ? "ok" : "bad");
  }
  return out;
}

// drop_every N leaves every Nth request unanswered, and corrupt_every M spoils every Mth reply
// sent; 0 turns either off. Tracing 2/2: request 1 gives reply 1 (ok), 2 is dropped, 3 gives reply
// 2 (corrupted), 4 is dropped, 5 gives reply 3 (ok), and 6 is dropped.
TEST(InstrumentTest, DropsAndCorruptsEveryNth) {
  const struct {
    int drop_every, corrupt_every;
    std::vector<std::string> expected;
  } cases[] = {
      {0, 0, {"ok", "ok", "ok", "ok", "ok", "ok"}},
      {3, 0, {"ok", "ok", "-", "ok", "ok", "-"}},
      {0, 2, {"ok", "bad", "ok", "bad", "ok", "bad"}},
      // Corruption counts the replies that are sent, not the requests.
      {2, 2, {"ok", "-", "bad", "-", "ok", "-"}},
      {1, 0, {"-", "-", "-", "-", "-", "-"}},
  };
  for (const auto& c : cases) {
    SimOptions options;
    options.drop_every = c.drop_every;
    options.corrupt_every = c.corrupt_every;
    Instrument instrument(options);
    EXPECT_EQ(Outcomes(&instrument, "00026010", 6), c.expected)
        << c.drop_every << "/" << c.corrupt_every;
    // Dropped requests still count as seen, so all six are counted.
    EXPECT_EQ(instrument.RequestsSeen(), 6);
  }
}

// With drop_every 2, the first answerable request is answered and the three ignored frames advance
// no drop counter. The next answerable request is therefore the second and is dropped, while
// RequestsSeen still counts all five.
TEST(InstrumentTest, IgnoredFramesDoNotCountTowardsDrops) {
  SimOptions options;
  options.drop_every = 2;
  Instrument instrument(options);
  EXPECT_TRUE(instrument.Handle(Parsed("000122")));
  EXPECT_FALSE(instrument.Handle(Parsed("000130")));    // unknown command
  EXPECT_FALSE(instrument.Handle(Parsed("00022201")));  // 22 takes no parameter
  EXPECT_FALSE(instrument.Handle(Parsed("010122")));    // another address
  EXPECT_FALSE(instrument.Handle(Parsed("000122")));    // the second answerable one
  EXPECT_EQ(instrument.RequestsSeen(), 5);
}

TEST(InstrumentTest, StrayBytesFollowTheReply) {
  SimOptions options;
  options.stray_bytes = 3;
  Instrument instrument(options);
  // With default options the probe answer carries 02, and three stray A5 bytes follow it.
  const std::string bytes = instrument.Handle(Parsed("000122"))->bytes;
  EXPECT_EQ(Hex(bytes), Hex(ReplyFrame(0x22, Bytes("02"))) + "A5A5A5");
  EXPECT_FALSE(IsCompleteFrame(Hex(bytes)));
}

TEST(InstrumentTest, ShortAndMisreportedReplies) {
  SimOptions options;
  options.modules = 2;
  // short_channels cuts the readings to three, whatever count is requested.
  options.short_channels = 3;
  // reported_modules sets the probe's answer (FF here), while the two modules still produce the
  // readings; sensor_types gives module 1 its code 09.
  options.reported_modules = 255;
  options.sensor_types = {9};
  Instrument instrument(options);
  EXPECT_EQ(Hex(instrument.Handle(Parsed("000122"))->bytes), Hex(ReplyFrame(0x22, Bytes("FF"))));
  EXPECT_EQ(Hex(instrument.Handle(Parsed("00026101"))->bytes),
            Hex(ReplyFrame(0x61, Bytes("0109"))));
  const Answer answer = *instrument.Handle(Parsed("00026010"));
  const std::string hex = Hex(answer.bytes);
  EXPECT_EQ(hex.substr(2, 6), "000E60");  // length: code, echo and 3 readings
  EXPECT_EQ(hex.substr(8, 2), "10");      // the requested count is still echoed
  EXPECT_EQ(answer.values.size(), 3u);
  // The shortened reply still passes the program's reply check, because its length field matches
  // the three readings it holds.
  EXPECT_EQ(CheckReply(BuildFrame("00026010"), hex), hex);
}

// decimals_code 0 rounds to one decimal and 1 rounds to two. The two modules give 16 channels on
// base + channel_step·c + amplitude·sin(2π(k·period_step + c/16)), with k the reply index.
// Channels 16 and 17 of the 18 requested read 0. For k 1 and channel 4: 24 + 3·sin(0.6π) ≈ 26.853,
// giving 26.9 or 26.85.
TEST(InstrumentTest, ReadingsFollowTheCurveRoundedToTheDecimals) {
  constexpr double kTwoPi = 6.283185307179586;
  for (int decimals_code : {0, 1}) {
    SimOptions options;
    options.modules = 2;
    options.decimals_code = decimals_code;
    options.base = 20.0;
    options.channel_step = 1.0;
    options.amplitude = 3.0;
    options.period_step = 0.05;
    const int decimals = decimals_code == 1 ? 2 : 1;
    Instrument instrument(options);
    for (int k = 0; k < 3; ++k) {
      // 0x12 asks for 18 channels.
      const Answer answer = *instrument.Handle(Parsed("00026012"));
      ASSERT_EQ(answer.values.size(), 18u);
      for (int c = 0; c < 18; ++c) {
        const double curve =
            c < 16 ? 20.0 + c + 3.0 * std::sin(kTwoPi * (k * 0.05 + c / 16.0)) : 0.0;
        EXPECT_DOUBLE_EQ(answer.values[c], RoundToDecimals(curve, decimals)) << k << " " << c;
        // Readings start at byte 5, after FE, 00, length, command and the echoed count, and take
        // four bytes each. The bytes must decode to the same rounded value the answer reports.
        EXPECT_DOUBLE_EQ(Decode(answer.bytes.substr(5 + 4 * c, 4)), answer.values[c]);
      }
    }
  }
}

TEST(InstrumentTest, NoiseIsBoundedAndRepeatableForASeed) {
  SimOptions options;
  options.modules = 8;
  // With no amplitude and no channel step, every reading is the base plus noise, and the bounds
  // below expect each one within 0.5 of 25.
  options.amplitude = 0.0;
  options.channel_step = 0.0;
  options.noise = 0.5;
  options.decimals_code = 1;
  // Each call builds a new Instrument, so the noise starts over from the seed written into the
  // captured options.
  const auto readings = [&options](unsigned seed) {
    options.seed = seed;
    Instrument instrument(options);
    return instrument.Handle(Parsed("00026040"))->values;
  };
  const std::vector<double> first = readings(7);
  EXPECT_EQ(readings(7), first);
  EXPECT_NE(readings(8), first);
  // Starting low above the band and high below it lets the first reading set both.
  double low = 100, high = 0;
  for (double v : first) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
  EXPECT_GE(low, 24.5);
  EXPECT_LE(high, 25.5);
  EXPECT_GT(high - low, 0.2);  // it does vary
}

// ---- over the pseudo-terminal -----------------------------------------------------------

// A raw client on the slave side, as the program's serial layer would be.
class PtyClient {
 public:
  // O_NOCTTY keeps the slave from becoming the test process's controlling terminal. cfmakeraw
  // turns off line editing, echo and byte translation, so frames pass through unchanged. If open
  // fails, fd_ stays negative and ok() reports it.
  explicit PtyClient(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd_ < 0) return;
    termios tio{};
    tcgetattr(fd_, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd_, TCSANOW, &tio);
  }
  ~PtyClient() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // A short or failed write fails the test, but ASSERT only returns from Send, and the caller goes
  // on.
  void Send(const std::string& bytes) {
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything that arrives until `size` bytes are in or `ms` have passed (or the line hangs
  // up, which sets hung_up()).
  std::string Read(size_t size, int ms) {
    std::string got;
    // One deadline covers the whole read, so many small pieces cannot stretch it past ms.
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < size) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      // A timeout or an interrupted poll goes back to the top, where the deadline decides whether
      // to wait again.
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[1024];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      // read gives 0 or fails once the simulator's side of the terminal is closed. Either case
      // ends the read and is remembered as a hang-up.
      if (n <= 0) {
        hung_up_ = true;
        break;
      }
      // Each read is appended whole, so the result can be longer than size when one read brings
      // more.
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }
  // The reply to one command: its expected size comes from the reply's own layout unless given.
  std::string Exchange(const std::string& payload, size_t size, int ms = 10000) {
    // The payload is framed as the program frames it before it is sent.
    Send(Command(payload));
    return Read(size, ms);
  }
  bool hung_up() const { return hung_up_; }

 private:
  // -1 until the open succeeds; the destructor closes only a valid descriptor.
  int fd_ = -1;
  bool hung_up_ = false;
};

// Reply sizes: 5 framing bytes plus command code and data.
size_t ReplySize(size_t data) { return 3 + 1 + data + 2; }

// Three modules give 24 channels. The probe answers 03, the identity commands return the product
// number and model as text, and modules 2 and 3 report their sensor types 05 and 07.
TEST(SimulatorTest, AnswersEveryCommandOverThePseudoTerminal) {
  SimOptions options;
  options.modules = 3;
  options.decimals_code = 1;
  options.sensor_types = {0, 5, 7};
  options.product_number = "P-77";
  options.model = "M1";
  // Replaces the curve: in measurement reply r (counted from 0), channel c reads 20 + c + 0.004·r.
  // Two decimals round the small step away; for example, reply 1, channel 3 gives 23.004, which
  // reads as 23.00.
  options.value_fn = [](int channel, int reply) { return 20.0 + channel + reply * 0.004; };
  Simulator sim(options);
  ASSERT_TRUE(sim.Start());
  // The slave side of a Unix 98 pseudo-terminal.
  ASSERT_EQ(sim.PtyPath().rfind("/dev/pts/", 0), 0u) << sim.PtyPath();
  PtyClient client(sim.PtyPath());
  ASSERT_TRUE(client.ok());

  // 7 is ReplySize(1), a reply with one data byte.
  EXPECT_EQ(Hex(client.Exchange("000122", 7)), Hex(ReplyFrame(0x22, Bytes("03"))));
  EXPECT_EQ(client.Exchange("000121", ReplySize(4)), ReplyFrame(0x21, "P-77"));
  EXPECT_EQ(client.Exchange("000120", ReplySize(2)), ReplyFrame(0x20, "M1"));
  EXPECT_EQ(Hex(client.Exchange("000123", 7)), Hex(ReplyFrame(0x23, Bytes("01"))));
  EXPECT_EQ(Hex(client.Exchange("00026102", 8)), Hex(ReplyFrame(0x61, Bytes("0205"))));
  EXPECT_EQ(Hex(client.Exchange("00026103", 8)), Hex(ReplyFrame(0x61, Bytes("0307"))));
  // A module without a configured type reads code 00.
  EXPECT_EQ(Hex(client.Exchange("00026105", 8)), Hex(ReplyFrame(0x61, Bytes("0500"))));

  // Readings: two decimals, channels past the modules read 0.
  for (int k = 0; k < 2; ++k) {
    // 0x1A asks for 26 channels, two more than three modules have; the reply is 3 + 1 + 105 + 2 =
    // 111 bytes.
    const std::string reply = client.Exchange("0002601A", ReplySize(1 + 26 * 4));
    ASSERT_EQ(reply.size(), ReplySize(1 + 26 * 4));
    EXPECT_EQ(CheckReply(BuildFrame("0002601A"), Hex(reply)), Hex(reply));
    // Byte 4 echoes the requested channel count.
    EXPECT_EQ(Hex(reply.substr(4, 1)), "1A");
    for (int c = 0; c < 26; ++c) {
      const double expected = c < 24 ? RoundToDecimals(20.0 + c + k * 0.004, 2) : 0.0;
      EXPECT_DOUBLE_EQ(Decode(reply.substr(5 + 4 * c, 4)), expected) << k << " " << c;
    }
  }
  EXPECT_EQ(sim.MeasurementReplies(), 2);
  // Nine requests: seven identity and type commands plus the two readings.
  EXPECT_EQ(sim.RequestsSeen(), 9);
  ASSERT_EQ(sim.LastValues().size(), 26u);
  // LastValues holds the last reply's values as rounded: channel 1 is 21.004, which rounds to
  // 21.00.
  EXPECT_DOUBLE_EQ(sim.LastValues()[1], 21.0);
  EXPECT_DOUBLE_EQ(sim.LastValues()[25], 0.0);

  // Unknown commands and bad checksums get no answer; the next good frame does.
  client.Send(Command("000130"));
  std::string bad = Command("000122");
  // Byte 5 is the second checksum byte of the seven-byte probe frame.
  bad[5] ^= 0x10;
  client.Send(bad);
  // Neither frame gets an answer within 300 ms.
  EXPECT_EQ(client.Read(1, 300), "");
  // A clean probe sent right after is answered, so the parser has resynchronised behind the
  // rejected bytes.
  EXPECT_EQ(client.Exchange("000122", 7).size(), 7u);
  sim.Stop();
  // Stop leaves no terminal path behind.
  EXPECT_EQ(sim.PtyPath(), "");
}

TEST(SimulatorTest, DelayAndLinePacingHoldTheReplyBack) {
  const struct {
    int modules, delay_ms;
    bool pace;
    std::string payload;
    size_t size;
    // The lower bound on the whole exchange: the configured delay, or for pacing about 22.8 ms,
    // truncated to 22.
    int at_least_ms;
  } cases[] = {
      {2, 150, false, "000122", 7, 150},
      // 263 bytes at 86.8 us each.
      {8, 0, true, "00026040", ReplySize(1 + 64 * 4), 22},
  };
  for (const auto& c : cases) {
    SimOptions options;
    options.modules = c.modules;
    options.delay_ms = c.delay_ms;
    options.pace = c.pace;
    Simulator sim(options);
    ASSERT_TRUE(sim.Start());
    PtyClient client(sim.PtyPath());
    const auto start = Clock::now();
    const std::string reply = client.Exchange(c.payload, c.size);
    // Timed from before the send to the last byte read, so the figure covers both the delay and
    // the pacing.
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_EQ(reply.size(), c.size) << c.payload;
    EXPECT_EQ(CheckReply(BuildFrame(c.payload), Hex(reply)), Hex(reply)) << c.payload;
    EXPECT_GE(took.count(), c.at_least_ms) << c.payload;
  }
}

// 400 requests with 263 reply bytes each make 105 200 bytes. The client sleeps 300 ms before it
// starts reading.
TEST(SimulatorTest, KeepsEveryByteWhenTheClientReadsLate) {
  // More replies than the terminal buffers: the simulator must wait for room, not lose bytes.
  SimOptions options;
  options.modules = 8;
  // Reply r reads r + c/100 on channel c, so each reply carries its own index, and a lost or
  // reordered reply would show in its values.
  options.value_fn = [](int channel, int reply) { return reply + channel / 100.0; };
  Simulator sim(options);
  ASSERT_TRUE(sim.Start());
  PtyClient client(sim.PtyPath());
  constexpr int kRequests = 400;
  std::string requests;
  for (int i = 0; i < kRequests; ++i) requests += Command("00026040");
  client.Send(requests);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const size_t size = ReplySize(1 + 64 * 4);
  const std::string all = client.Read(kRequests * size, 20000);
  ASSERT_EQ(all.size(), kRequests * size);
  // Samples every 57th reply (0, 57, … 399). Channel 63 reads k + 0.63, which is expected as k +
  // 0.6 after rounding to one decimal.
  for (int k = 0; k < kRequests; k += 57) {
    // Replies lie back to back, so the kth starts at offset k × 263.
    const std::string reply = all.substr(k * size, size);
    EXPECT_EQ(CheckReply(BuildFrame("00026040"), Hex(reply)), Hex(reply)) << k;
    EXPECT_DOUBLE_EQ(Decode(reply.substr(5 + 4 * 63, 4)), k + 0.6) << k;
  }
  EXPECT_EQ(sim.MeasurementReplies(), kRequests);
}

// hangup_after 2 drops the line after the second measurement reply, and return_after_s lets it
// come back. link_path is a symbolic link the simulator points at its current terminal.
TEST(SimulatorTest, HangsUpAndComesBackBehindTheLink) {
  char dir[] = "/tmp/sim_link_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string link = std::string(dir) + "/scanner";
  const auto link_target = [&link] {
    // readlink does not terminate the text, so the string is built from the returned count; a
    // missing link gives an empty string.
    char buffer[256] = {};
    const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  };
  SimOptions options;
  options.modules = 1;
  options.hangup_after = 2;
  options.return_after_s = 1;
  options.link_path = link;
  Simulator sim(options);
  ASSERT_TRUE(sim.Start());
  const std::string first_path = sim.PtyPath();
  EXPECT_EQ(link_target(), first_path);

  {
    // Inside this scope the client is closed before the terminal comes back.
    PtyClient client(link);
    ASSERT_TRUE(client.ok());
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(client.Exchange("00026008", ReplySize(1 + 32)).size(), ReplySize(1 + 32)) << i;
    }
    // The second measurement reply arrived whole; then the line drops.
    client.Read(1, 10000);
    EXPECT_TRUE(client.hung_up());
  }
  // Only the two replies sent before the hang-up are counted.
  EXPECT_EQ(sim.MeasurementReplies(), 2);
  // While the line is down the link is gone, as an unplugged adapter's device is.
  EXPECT_EQ(link_target(), "");

  std::string second_path;
  // Polls PtyPath every 50 ms, up to 300 times (15 s), until the simulator serves a new terminal.
  for (int i = 0; i < 300 && second_path.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    second_path = sim.PtyPath();
  }
  ASSERT_FALSE(second_path.empty());
  EXPECT_EQ(link_target(), second_path);

  // Served again, without another hang-up.
  PtyClient client(link);
  ASSERT_TRUE(client.ok());
  EXPECT_EQ(client.Exchange("000122", 7).size(), 7u);
  // Three more measurement replies go past the hang-up count of 2 without a second drop. The
  // measurement count keeps the earlier two, which gives 5.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(client.Exchange("00026008", ReplySize(1 + 32)).size(), ReplySize(1 + 32)) << i;
  }
  EXPECT_FALSE(client.hung_up());
  EXPECT_EQ(sim.MeasurementReplies(), 5);

  // Stop removes the link too, and rmdir then removes the emptied folder.
  sim.Stop();
  EXPECT_EQ(link_target(), "");
  rmdir(dir);
}

TEST(SimulatorTest, AHangUpCountsOnlyRepliesTheClientRead) {
  // 3 + 1 + 33 + 2 = 39 bytes for the eight channels of one module.
  const size_t size = ReplySize(1 + 8 * 4);
  // The client sends `sent` measurement requests, reading `read` replies, and then `after`
  // more requests while the line is about to drop. The hang-up comes after the second reply.
  const struct {
    // counted is the expected MeasurementReplies: a reply that brings the hang-up but lies unread
    // is not counted.
    int sent, read, after, counted;
  } cases[] = {
      {2, 2, 1, 2},  // the request after the due hang-up goes unanswered
      {2, 1, 0, 1},  // the reply that brings the hang-up lies unread
      {2, 0, 0, 0},  // neither reply was read
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sent << " " << c.read << " " << c.after);
    SimOptions options;
    options.modules = 1;
    options.hangup_after = 2;
    // A negative return_after_s; these cases only look at the line going down.
    options.return_after_s = -1;
    Simulator sim(options);
    ASSERT_TRUE(sim.Start());
    PtyClient client(sim.PtyPath());
    ASSERT_TRUE(client.ok());
    for (int i = 0; i < c.sent; ++i) {
      if (i < c.read) {
        EXPECT_EQ(client.Exchange("00026008", size).size(), size) << i;
      } else {
        client.Send(Command("00026008"));
      }
    }
    for (int i = 0; i < c.after; ++i) client.Send(Command("00026008"));
    // When every reply was read, the client sees the drop itself. Otherwise replies lie unread, so
    // the test polls PtyPath for up to 10 s (200 × 50 ms) until the terminal is gone.
    if (c.read == c.sent) {
      EXPECT_EQ(client.Read(1, 10000), "");  // nothing more comes before the line drops
      EXPECT_TRUE(client.hung_up());
    } else {
      for (int i = 0; i < 200 && !sim.PtyPath().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      EXPECT_EQ(sim.PtyPath(), "");
    }
    EXPECT_EQ(sim.MeasurementReplies(), c.counted);
  }
}

}  // namespace
}  // namespace tcs::sim
