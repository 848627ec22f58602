// CPU cost of the serial receive: a long receive on a pseudo-terminal should leave the core idle.
//
//   bench_receive_cpu [seconds]     (default 10 per scenario)
//
// Scenarios: nothing arrives; the other side has hung up; a reply arrives every 100 ms.
// Prints wall time, CPU time of the receiving thread and of the whole process (which includes
// the thread playing the instrument in the third scenario) and the thread's ratio to the wall
// time (target: under 2 %).
#include <pty.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "link/frame.h"
#include "link/serial_link.h"

namespace {

double Ms(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

struct Pty {
  int master = -1;
  int slave = -1;
  std::string name;
  Pty() {
    char path[256] = {};
    if (openpty(&master, &slave, path, nullptr, nullptr) != 0) {
      std::perror("openpty");
      std::exit(1);
    }
    name = path;
  }
  ~Pty() {
    if (master >= 0) close(master);
    close(slave);
  }
};

void Report(const char* scenario, double wall_ms, double cpu_ms, double process_cpu_ms,
            size_t received) {
  std::printf(
      "%-20s wall %8.1f ms  cpu %6.2f ms (process %6.2f ms)  cpu/wall %6.3f %%  received %zu "
      "chars\n",
      scenario, wall_ms, cpu_ms, process_cpu_ms, 100.0 * cpu_ms / wall_ms, received);
}

// One receive over the whole budget, timed on this thread.
void Measure(const char* scenario, tcs::PortHandle port, uint32_t budget_ms) {
  const double wall0 = Ms(CLOCK_MONOTONIC);
  const double cpu0 = Ms(CLOCK_THREAD_CPUTIME_ID);
  const double process0 = Ms(CLOCK_PROCESS_CPUTIME_ID);
  const std::string text = tcs::ReceiveFrame(port, budget_ms, tcs::LinkOptions());
  Report(scenario, Ms(CLOCK_MONOTONIC) - wall0, Ms(CLOCK_THREAD_CPUTIME_ID) - cpu0,
         Ms(CLOCK_PROCESS_CPUTIME_ID) - process0, text.size());
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: %s [seconds]\n", argv[0]);
    return 2;
  }
  const uint32_t budget_ms = static_cast<uint32_t>(seconds) * 1000u;

  {
    Pty pty;
    tcs::PortHandle port = tcs::OpenPort(pty.name, 115200, 1, 8, 0);
    if (port == tcs::kInvalidPort) return 1;
    Measure("silent instrument", port, budget_ms);
    tcs::ClosePort(port);
  }
  {
    Pty pty;
    tcs::PortHandle port = tcs::OpenPort(pty.name, 115200, 1, 8, 0);
    if (port == tcs::kInvalidPort) return 1;
    close(pty.master);
    pty.master = -1;
    Measure("hung-up peer", port, budget_ms);
    tcs::ClosePort(port);
  }
  {
    Pty pty;
    tcs::PortHandle port = tcs::OpenPort(pty.name, 115200, 1, 8, 0);
    if (port == tcs::kInvalidPort) return 1;
    std::atomic<bool> done{false};
    const std::string reply = tcs::HexToBytes("FE00022208B882");
    std::thread instrument([&] {
      while (!done.load()) {
        if (write(pty.master, reply.data(), reply.size()) < 0) break;
        usleep(100000);
      }
    });
    Measure("reply every 100 ms", port, budget_ms);
    done.store(true);
    instrument.join();
    tcs::ClosePort(port);
  }
  return 0;
}
