// The heat-run figures of a test: per channel the rise above the ambient (the average of the
// ambient channels' readings of the same cycle), the rate of change in K/h (least squares over a
// sliding time window, kept with running sums) and whether the channel is stable; the test is
// stable when every shown channel that is not an ambient channel is.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "channels/alarm_monitor.h"
#include "support/clock.h"

namespace tcs {

struct HeatRunSettings {
  int window_minutes = 60;         // the rate's window, 1 ... 1440
  double threshold_k_per_h = 1.0;  // stable at or below this absolute rate, > 0
  bool beep = false;               // a beep when a channel enters an alarm
  int final_readings = 3;          // the result's final values average this many last readings,
                                   // 1 ... 100

  bool operator==(const HeatRunSettings& other) const {
    return window_minutes == other.window_minutes &&
           threshold_k_per_h == other.threshold_k_per_h && beep == other.beep &&
           final_readings == other.final_readings;
  }
  bool operator!=(const HeatRunSettings& other) const { return !(*this == other); }
};

// Why the settings cannot be taken; empty when they can.
std::string HeatRunSettingsProblem(const HeatRunSettings& settings);
// The stability rule in force, as the status bar shows it: "稳定判据：60 min ≤ 1 K/h".
std::string StabilityRuleText(const HeatRunSettings& settings);

// Least-squares slope of the points (t, y) with t in (T - window, T], T the newest point's time.
// Each point is added once and dropped once: O(1) per point, no rescan. The window's points are
// kept as slots of a ring: a slot is window / (kMaxSlots - 2) wide and holds the count and the
// sums of the points that fell into it, so the memory is at most kMaxSlots slots however fast
// the readings come. While points are at least a slot's width apart (0.9 s with the window of an
// hour, 21 s with the longest, a day) each slot holds one point and the slope is that of exactly
// the window's points; faster, the points of one slot leave the window together, once its
// newest has left, so the window reaches back at most one slot's width further. Times and values are taken relative to a reference near
// the window, moved along as the window goes, so that large times (seconds since an epoch) lose
// no precision in the sums.
class SlidingSlope {
 public:
  static constexpr size_t kMaxSlots = 4096;

  explicit SlidingSlope(double window_seconds);
  // Adds a point whose time is after the newest one's (others are ignored; false) and drops
  // the points that left the window.
  bool Add(double t, double y);
  void Clear();
  size_t Count() const { return count_; }  // points in the window
  double Window() const { return window_; }
  void SetWindow(double window_seconds);  // drops at the next Add what is outside
  // Time of the oldest point still in the window (of its slot's first point).
  std::optional<double> OldestTime() const;
  // Slope per unit of t; none with fewer than two points.
  std::optional<double> Slope() const;
  // Slots held: the window's memory grows with the points it spans, never past kMaxSlots.
  size_t Capacity() const { return ring_.size(); }
  size_t MemoryBytes() const { return ring_.capacity() * sizeof(Slot); }

 private:
  // The points of one slot, as sums of dt = t - first and of y.
  struct Slot {
    double first = 0;  // time of the slot's first point
    double last = 0;   // time of its newest point
    double n = 0;
    double sdt = 0, sy = 0, sdtdt = 0, sdty = 0;
  };
  void Drop();  // the oldest slot
  void Recentre(double t_ref, double y_ref);
  double SlotWidth() const { return window_ / static_cast<double>(kMaxSlots - 2); }
  double window_;
  std::vector<Slot> ring_;  // size_ slots from head_
  size_t head_ = 0;
  size_t size_ = 0;
  size_t count_ = 0;
  double t_ref_ = 0;
  double y_ref_ = 0;
  double sx_ = 0, sy_ = 0, sxx_ = 0, sxy_ = 0;  // sums of x = t - t_ref, y - y_ref
};

// Whether a slope over a window of `window_seconds` is worth showing: its points are at least
// kRateMinReadings and reach back over at least a tenth of the window (`span_seconds`, from the
// oldest point in the window to the newest). Fewer or closer points give a slope of the noise.
constexpr size_t kRateMinReadings = 10;
bool RateMeaningful(size_t readings, double span_seconds, double window_seconds);

// The figures of one channel after the latest cycle. Times are seconds on the caller's clock.
struct ChannelHeat {
  std::optional<double> value;         // this cycle's reading
  std::optional<double> rise;          // value - the ambient's average of the same cycle
  // K/h, of the rise when ambient channels are marked (of the value for an ambient channel
  // itself, and for every channel when none is); none until RateMeaningful.
  std::optional<double> rate;
  bool stable = false;
  std::optional<double> stable_since;  // when the current unbroken stable stretch began
  std::optional<double> below_since;   // when |rate| last came to stay at or below the threshold
  std::optional<double> first_time;    // the first point since the channel's series began
};

// Stability, exactly: at a cycle where the channel has a point at time T, the window is full
// when the series began at least one window length before T (T - first_time >= window); the
// rate then counts as steady when it is shown (RateMeaningful) and at or below the threshold in
// absolute value. The channel is stable at T when the rate was steady at every point of the
// channel from T - window to T (below_since <= T - window). Cycles where the channel has no
// point (a missing reading, or no reading of any ambient channel while some are marked) change
// nothing. The test is stable when every channel that is shown, has had a reading and is not an
// ambient channel is stable, and at least one such channel exists.
class HeatRun {
 public:
  explicit HeatRun(const HeatRunSettings& settings = {});
  // A new window or threshold: the stretches start again; the points stay (a shorter window
  // drops the older ones at the next point).
  void SetSettings(const HeatRunSettings& settings);
  const HeatRunSettings& Settings() const { return settings_; }
  // One cycle at time t (seconds). `ambient` are the ambient channels (1-based, in order; empty
  // for none), whose average is the ambient (AmbientAverage); a change of the set starts every
  // series again, since their meaning changes. A time not after the previous cycle's is
  // skipped, and one that goes back starts every series again.
  void Feed(double t, const CycleReadings& readings, const std::vector<int>& ambient,
            const ChannelTable& table);
  const ChannelHeat& Channel(int channel) const;  // 1-based
  bool TestStable() const { return test_stable_since_.has_value(); }
  std::optional<double> TestStableSince() const { return test_stable_since_; }
  void Reset();  // a new test
  // Bytes held for the windows' readings (for the memory benchmark).
  size_t MemoryBytes() const;

 private:
  void StartSeries();
  HeatRunSettings settings_;
  std::vector<SlidingSlope> slopes_;
  std::array<ChannelHeat, kChannelCount> heat_{};
  std::vector<int> ambient_;
  std::array<bool, kChannelCount> is_ambient_{};
  std::optional<double> last_t_;
  std::optional<double> test_stable_since_;
};

// The ambient temperature of one cycle: the average of the readings of the ambient channels
// (1-based) that have a finite one; none when none of them has (or none is given).
std::optional<double> AmbientAverage(const CycleReadings& readings,
                                     const std::vector<int>& ambient_channels);

// Seconds of a local time counted from 1970-01-01 00:00:00 of the same clock, with milliseconds.
double LocalSeconds(const LocalTime& t);
// "hh:mm:ss" of such seconds.
std::string ClockText(double seconds);
// "yyyy-mm-dd hh:mm:ss" of such seconds.
std::string DateTimeText(double seconds);

}  // namespace tcs
