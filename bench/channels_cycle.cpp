// CPU per cycle of the channel figures (alarms, rise over ambient, sliding-window rates,
// stability and their grid texts) for 64 channels at a 1 s interval with a 60-minute window,
// beside the per-cycle work the acquisition does today for the same readings (decoding the
// value texts and the running maximum, minimum and mean), and the text of the statement that
// keeps the shown figures with the test. Also the memory the windows hold after a simulated
// week.
//
//   bench_channels_cycle [hours]     (default 168: one week of 1 s cycles)
//
// Target: the figures add well under 1 ms of CPU per cycle; the memory stays at one window's
// readings however long the test.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_channels.h"
#include "channels/channel_figures.h"
#include "acquisition/channel_stats.h"
#include "support/format.h"

namespace {

double CpuUs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

struct Stats {
  std::vector<double> us;
  void Print(const char* what) {
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double u : us) sum += u;
    std::printf("%-34s mean %7.2f us  p50 %7.2f us  p99 %7.2f us  max %8.2f us  (%zu cycles)\n",
                what, sum / us.size(), us[us.size() / 2], us[us.size() * 99 / 100], us.back(),
                us.size());
  }
};

}  // namespace

int main(int argc, char** argv) {
  const double hours = argc > 1 ? std::atof(argv[1]) : 168;
  const int cycles = static_cast<int>(hours * 3600);

  tcs::ChannelTable table;
  table.MutableRow(1).ambient = true;
  for (int c = 2; c <= tcs::kChannelCount; ++c) {
    table.MutableRow(c).name = "测点 " + std::to_string(c);
    table.MutableRow(c).high = 95;  // some channels wander across it: alarms come and go
    table.MutableRow(c).low = 5;
  }
  tcs::HeatRunSettings settings;  // 60 min, 1 K/h
  tcs::ChannelFigures figures(table, settings);
  tcs::ChannelStats stats;

  std::mt19937 random(1);
  std::normal_distribution<double> noise(0.0, 0.2);
  Stats today;
  Stats added;
  Stats kept;
  size_t events = 0;
  size_t text_bytes = 0;
  int stable_cycle = -1;
  for (int i = 0; i < cycles; ++i) {
    tcs::LocalTime time{2024, 3, 5, 0, 0, 0, 0};
    {
      long long s = i;
      time.day += static_cast<int>(s / 86400);
      s %= 86400;
      time.hour = static_cast<int>(s / 3600);
      time.minute = static_cast<int>(s / 60 % 60);
      time.second = static_cast<int>(s % 60);
    }
    tcs::CycleReadings readings;
    std::vector<std::string> texts(tcs::kChannelCount);
    for (int c = 1; c <= tcs::kChannelCount; ++c) {
      const double v = 20 + (c == 1 ? 0 : (c % 80) * 1.3 * (1 - std::exp(-i / 7200.0))) + noise(random);
      texts[c - 1] = tcs::FormatPlaces(v, 1);
      readings[c - 1] = std::strtod(texts[c - 1].c_str(), nullptr);
    }
    if (i % 600 == 17) readings[5].reset();  // now and then a reading does not come

    // Today's cycle: the value texts into the running statistics and their texts.
    double t0 = CpuUs();
    for (int c = 0; c < tcs::kChannelCount; ++c) {
      stats.Add(c, texts[c], i + 1);
      text_bytes += stats.Text(c).size();
    }
    today.us.push_back(CpuUs() - t0);

    // Added: alarms, heat-run figures and the texts the channel list shows.
    t0 = CpuUs();
    events += figures.Feed(time, readings).size();
    for (int c = 1; c <= tcs::kChannelCount; ++c) {
      text_bytes += figures.RiseText(c, 1).size() + figures.RateText(c).size() +
                    figures.StableText(c).size();
    }
    text_bytes += figures.TestStableText().size() + figures.AlarmCountText().size();
    added.us.push_back(CpuUs() - t0);

    // The statement that keeps the figures shown after this cycle with the test.
    t0 = CpuUs();
    text_bytes += tcs::KeepFiguresStatement(1, "2024-03-05 00:00:00", figures).size();
    kept.us.push_back(CpuUs() - t0);
    if (stable_cycle < 0 && figures.TestStable()) stable_cycle = i;
  }
  std::printf("%.1f h of 1 s cycles, 64 channels, 60-min window\n", hours);
  today.Print("today (statistics and texts)");
  added.Print("added (alarms, heat run, texts)");
  kept.Print("keeping them (statement text)");
  std::printf("window memory after the run: %zu bytes (%.1f readings per channel)\n",
              figures.MemoryBytes(), figures.MemoryBytes() / 16.0 / tcs::kChannelCount);
  std::printf("alarm lines: %zu; test stable from cycle %d; (%zu text bytes)\n", events,
              stable_cycle, text_bytes);
  return 0;
}
