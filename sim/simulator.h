// The instrument simulator: answers the scanner's commands on a pseudo-terminal, with faults.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tcs::sim {

struct SimOptions {
  int modules = 2;                // 0..8; reported by command 22
  int reported_modules = -1;      // when >= 0, command 22 reports this instead (tests of a
                                  // misbehaving instrument, e.g. 9 or 255)
  int decimals_code = 0;          // command 23 data byte (01 = two decimals)
  std::vector<int> sensor_types;  // code per module (00..07, or anything for tests); missing → 0
  std::string product_number = "TC20240001";  // command 21 data (ASCII)
  std::string model = "TCS-6400";             // command 20 data (ASCII)
  // Values: channel c (0-based) at measurement reply k (0-based):
  //   base + c*channel_step + amplitude * sin(2*pi*(k*period_step + c/channels)) + noise
  // where channels = modules * 8 and noise is uniform in [-noise, +noise].
  double base = 25.0, channel_step = 0.5, amplitude = 2.0, period_step = 0.01;
  double noise = 0.0;
  unsigned seed = 1;
  std::function<double(int channel, int reply_index)> value_fn;  // overrides when set
  // Faults
  int drop_every = 0;       // no reply to every Nth request (any command)
  int corrupt_every = 0;    // every Nth reply gets a wrong checksum
  int stray_bytes = 0;      // append N extra bytes after every reply
  int delay_ms = 0;         // answer after this delay
  bool pace = false;        // write bytes at 115200 8N1 line time (86.8 us a byte)
  int short_channels = -1;  // when >= 0, measurement replies carry only this many channels
                            // (length byte and checksum consistent with what is sent)
  int hangup_after = 0;     // hang up after N measurement replies (once; requests that come
                            // meanwhile go unanswered) ...
  int return_after_s = 0;   // ... and come back after S seconds on a new pseudo-terminal
                            // (0: at once; negative: never)
  std::string link_path;    // keep a symbolic link here to the current pseudo-terminal
};

class Simulator {
 public:
  explicit Simulator(SimOptions options);
  ~Simulator();  // stops
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Opens the pseudo-terminal (and the link) and serves on a thread of its own. False when the
  // pseudo-terminal cannot be opened or the simulator already runs.
  bool Start();
  // Stops serving, closes the pseudo-terminal and removes the link. Safe to call twice.
  void Stop();

  std::string PtyPath() const;  // current slave path (/dev/pts/N); empty while hung up
  // Measurement replies delivered: counted as their last bytes are written, so that a client
  // that holds a whole reply finds it counted. Once a hang-up is due nothing more is answered,
  // and the hang-up takes back a reply whose bytes the client had not all read.
  int MeasurementReplies() const;
  int RequestsSeen() const;  // requests with a good checksum, answered or not
  // Values of the last measurement reply, as sent: one per channel in the reply, rounded to
  // the decimals in use (the wire carries the nearest single-precision number).
  std::vector<double> LastValues() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The reply bytes FE 00 N command data CRC-low CRC-high, N = data size + 1 (its low byte).
std::string ReplyFrame(uint8_t command, const std::string& data_bytes);
// 4 bytes of the IEEE single nearest to v, least significant first.
std::string EncodeDeviceFloat(double v);

}  // namespace tcs::sim
