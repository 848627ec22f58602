// The simulator's serving thread: reads requests from the pseudo-terminal's master side and
// writes the instrument's answers back, with delays, line pacing and the hang-up fault.
#include "sim/simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "sim/instrument.h"
#include "sim/pty.h"
#include "sim/request_parser.h"

namespace tcs::sim {
namespace {

using Clock = std::chrono::steady_clock;
// One byte at 115200 baud with a start bit, 8 data bits and a stop bit.
constexpr std::chrono::nanoseconds kByteTime(86806);
// A hang-up waits for the client to take the last reply off the line: at least kDrainMin (the
// terminal moves written bytes to the reader's queue a little later, so an empty queue right
// after the write proves nothing), at most kDrainLimit.
constexpr std::chrono::milliseconds kDrainMin(100);
constexpr std::chrono::milliseconds kDrainLimit(1000);
// Far more bytes than a terminal holds unread: replies that ended longer ago were read.
constexpr uint64_t kLineHistory = 1 << 20;

int MillisUntil(Clock::time_point when, Clock::time_point now) {
  if (when <= now) return 0;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when - now).count();
  return static_cast<int>(std::min<long long>(ms + 1, 60000));
}

}  // namespace

struct Simulator::State {
  SimOptions options;
  mutable std::mutex mutex;  // guards pty_path and last_values
  std::string pty_path;
  std::vector<double> last_values;
  std::atomic<int> measurement_replies{0};
  std::atomic<int> requests_seen{0};
  std::atomic<bool> stop{false};
  std::thread thread;
  int wake[2] = {-1, -1};
  Pty pty;  // opened by Start, then owned by the serving thread

  void SetPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    pty_path = path;
  }
  void Serve();
};

Simulator::Simulator(SimOptions options) : state_(std::make_unique<State>()) {
  state_->options = std::move(options);
}

Simulator::~Simulator() { Stop(); }

bool Simulator::Start() {
  State& s = *state_;
  if (s.thread.joinable()) return false;
  std::string error;
  if (!OpenPty(&s.pty, &error)) {
    std::fprintf(stderr, "tcscan-sim: %s\n", error.c_str());
    return false;
  }
  if (!s.options.link_path.empty() && !PointLink(s.options.link_path, s.pty.path)) {
    std::fprintf(stderr, "tcscan-sim: cannot create the link %s\n", s.options.link_path.c_str());
    ClosePty(&s.pty);
    return false;
  }
  if (pipe2(s.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    ClosePty(&s.pty);
    return false;
  }
  s.SetPath(s.pty.path);
  s.stop = false;
  s.measurement_replies = 0;
  s.requests_seen = 0;
  s.thread = std::thread([&s] { s.Serve(); });
  return true;
}

void Simulator::Stop() {
  State& s = *state_;
  if (!s.thread.joinable()) return;
  s.stop = true;
  const char byte = 1;
  [[maybe_unused]] ssize_t ignored = write(s.wake[1], &byte, 1);
  s.thread.join();
  close(s.wake[0]);
  close(s.wake[1]);
  s.wake[0] = s.wake[1] = -1;
  if (!s.options.link_path.empty()) RemoveLink(s.options.link_path);
  s.SetPath("");
}

std::string Simulator::PtyPath() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->pty_path;
}

int Simulator::MeasurementReplies() const { return state_->measurement_replies; }

int Simulator::RequestsSeen() const { return state_->requests_seen; }

std::vector<double> Simulator::LastValues() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->last_values;
}

void Simulator::State::Serve() {
  Instrument instrument(options);
  RequestParser parser;
  struct Pending {
    Clock::time_point due;
    Answer answer;
  };
  std::deque<Pending> queue;  // answers waiting for their delay, in request order
  Answer out;                 // the answer being written
  size_t out_pos = 0;
  bool writing = false;
  bool blocked = false;       // the last write found the line full
  bool counted = false;       // the answer being written has been counted
  bool hangup_armed = false;  // hang up once the answer being written is out
  // Bytes written to the line so far, and where each counted measurement reply ends in that
  // stream: a reply whose end the client had not read when the line dropped is taken back.
  uint64_t written = 0;
  std::deque<uint64_t> reply_ends;
  Clock::time_point out_start;
  bool hangup_done = false, draining = false, hung_up = false, returning = false;
  Clock::time_point drain_start, return_at;

  while (!stop) {
    Clock::time_point now = Clock::now();

    if (!writing && !queue.empty() && queue.front().due <= now) {
      out = std::move(queue.front().answer);
      queue.pop_front();
      out_pos = 0;
      counted = false;
      writing = true;
      out_start = now;
    }
    if (writing) {
      size_t allowed = out.bytes.size();
      if (options.pace) {
        allowed = std::min<size_t>(allowed, (now - out_start) / kByteTime);
      }
      // A measurement reply is counted just before its last bytes go out, so that a client
      // holding the whole reply always finds it in MeasurementReplies() and LastValues().
      if (allowed == out.bytes.size() && out.measurement && !counted) {
        counted = true;
        {
          std::lock_guard<std::mutex> lock(mutex);
          last_values = out.values;
        }
        const int count = ++measurement_replies;
        reply_ends.push_back(written + (out.bytes.size() - out_pos));
        while (reply_ends.size() > 1 && reply_ends.front() + kLineHistory < written) {
          reply_ends.pop_front();
        }
        if (options.hangup_after > 0 && !hangup_done && count >= options.hangup_after) {
          // Nothing more is answered: the line is about to drop.
          hangup_done = true;
          hangup_armed = true;
          queue.clear();
        }
      }
      if (allowed > out_pos) {
        const ssize_t n = write(pty.master, out.bytes.data() + out_pos, allowed - out_pos);
        if (n > 0) {
          out_pos += static_cast<size_t>(n);
          written += static_cast<uint64_t>(n);
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
          std::fprintf(stderr, "tcscan-sim: write: %s\n", std::strerror(errno));
          out_pos = out.bytes.size();  // the line is gone; the answer with it
        }
        blocked = out_pos < allowed;  // the terminal's queue is full: wait until it drains
      }
      if (out_pos == out.bytes.size()) {
        writing = false;
        if (hangup_armed) {
          hangup_armed = false;
          draining = true;
          drain_start = now;
        }
      }
    }
    if (draining) {
      int waiting = 0;
      if (ioctl(pty.slave, FIONREAD, &waiting) != 0) waiting = 0;
      if ((waiting == 0 && now >= drain_start + kDrainMin) || now >= drain_start + kDrainLimit) {
        // Replies the client had not read in full never reached it.
        const uint64_t read_up_to = written - std::min<uint64_t>(written, waiting);
        for (const uint64_t end : reply_ends) {
          if (end > read_up_to) --measurement_replies;
        }
        reply_ends.clear();
        // Both ends close: the client's reads now fail as on an unplugged adapter. The link goes
        // first, as an unplugged adapter's device node does: the freed terminal's number may be
        // handed to someone else, whom nobody should reach through the link.
        draining = false;
        hung_up = true;
        if (!options.link_path.empty()) RemoveLink(options.link_path);
        ClosePty(&pty);
        SetPath("");
        queue.clear();
        writing = false;
        parser = RequestParser();
        returning = options.return_after_s >= 0;
        return_at = now + std::chrono::seconds(std::max(options.return_after_s, 0));
      }
    }
    if (hung_up && returning && now >= return_at) {
      std::string error;
      if (OpenPty(&pty, &error)) {
        hung_up = false;
        returning = false;
        if (!options.link_path.empty()) PointLink(options.link_path, pty.path);
        SetPath(pty.path);
      } else {
        std::fprintf(stderr, "tcscan-sim: %s\n", error.c_str());
        return_at = now + std::chrono::seconds(1);
      }
    }

    // Sleep until something arrives or the next thing is due.
    int timeout = -1;
    const auto sooner = [&timeout](int ms) { timeout = timeout < 0 ? ms : std::min(timeout, ms); };
    if (writing && options.pace && out_pos < out.bytes.size()) {
      sooner(MillisUntil(out_start + kByteTime * static_cast<long long>(out_pos + 1), now));
    }
    if (!writing && !queue.empty()) sooner(MillisUntil(queue.front().due, now));
    if (draining) sooner(5);
    if (hung_up && returning) sooner(MillisUntil(return_at, now));

    pollfd fds[2] = {{wake[0], POLLIN, 0}, {-1, 0, 0}};
    nfds_t count = 1;
    if (!hung_up) {
      fds[1].fd = pty.master;
      fds[1].events = POLLIN;
      if (writing && blocked) fds[1].events |= POLLOUT;
      count = 2;
    }
    if (poll(fds, count, timeout) < 0) continue;  // interrupted: look again
    if (fds[0].revents & POLLIN) {
      char drain[64];
      while (read(wake[0], drain, sizeof drain) > 0) {
      }
    }
    if (count == 2 && (fds[1].revents & POLLIN)) {
      char buffer[4096];
      const ssize_t n = read(pty.master, buffer, sizeof buffer);
      if (n > 0) {
        const Clock::time_point arrived = Clock::now();
        for (const Request& request : parser.Feed(std::string(buffer, static_cast<size_t>(n)))) {
          std::optional<Answer> answer = instrument.Handle(request);
          requests_seen = instrument.RequestsSeen();
          if (answer && !hangup_armed && !draining) {
            queue.push_back(
                {arrived + std::chrono::milliseconds(options.delay_ms), std::move(*answer)});
          }
        }
      }
    }
  }
  ClosePty(&pty);
}

}  // namespace tcs::sim
