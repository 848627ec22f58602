// What the acquisition computes per cycle beside the readings: alarms and the heat-run figures
// under the current channel table, plus the box through which the window hands an edited table
// or new settings to the running acquisition (taken at the start of the next cycle).
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "channels/alarm_monitor.h"
#include "channels/channel_table.h"
#include "channels/heat_run.h"
#include "support/clock.h"

namespace tcs {

// Hand-over of the table and the settings between threads: the window publishes, the
// acquisition takes the newest at its next cycle.
class ChannelConfigBox {
 public:
  void Publish(const ChannelTable& table, const HeatRunSettings& settings);
  // When something newer than *seen was published: copies it out, updates *seen, true.
  bool TakeNewer(uint64_t* seen, ChannelTable* table, HeatRunSettings* settings) const;

 private:
  mutable std::mutex mutex_;
  uint64_t version_ = 0;
  ChannelTable table_;
  HeatRunSettings settings_;
};

// A channel's heat-run figures as the channel list shows them: those of the channel's last
// reading (a cycle without one changes nothing on screen).
struct ShownHeat {
  bool seen = false;  // the channel has had a reading in this test
  std::optional<double> rise;
  std::optional<double> rate;          // K/h; none until it is worth showing (RateMeaningful)
  std::optional<double> stable_since;  // while the channel is stable
};

// The text of a figure that has no value (yet): no ambient channel or none of them has a
// reading, too few readings for a rate.
constexpr const char kNoFigure[] = "—";

// The channel list's tip for its heat-run column: what the rise, the rate and "稳定" are under
// these settings, and when the rate is shown (RateMeaningful).
std::string HeatFiguresTip(const HeatRunSettings& settings);

// One cycle's figures for the window, per channel (1-based).
class ChannelFigures {
 public:
  explicit ChannelFigures(const ChannelTable& table = {}, const HeatRunSettings& settings = {});
  // Takes what the box holds that is newer than what this object last took; true when it did.
  // It takes effect at the next Feed.
  bool TakeFrom(const ChannelConfigBox& box);

  // One cycle: the readings at local time `time`. Returns the alarm lines it adds.
  std::vector<AlarmEvent> Feed(const LocalTime& time, const CycleReadings& readings);
  // A new test: alarms back to normal, the heat-run series empty.
  void Reset();

  const ChannelTable& Table() const { return table_; }
  // The table the next Feed works under.
  const ChannelTable& NextTable() const { return pending_table_ ? *pending_table_ : table_; }
  const HeatRunSettings& Settings() const { return settings_; }
  const ShownHeat& Shown(int channel) const;  // 1-based
  size_t MemoryBytes() const { return heat_.MemoryBytes(); }
  AlarmState Alarm(int channel) const { return alarms_.State(channel); }
  bool TestStable() const { return heat_.TestStable(); }
  std::optional<double> TestStableSince() const { return heat_.TestStableSince(); }
  // The settings the next Feed works under.
  const HeatRunSettings& NextSettings() const {
    return pending_settings_ ? *pending_settings_ : settings_;
  }
  // True when the last Feed added an alarm that the settings want a beep for.
  bool BeepWanted() const { return beep_; }

  // Texts of the shown figures ("" for a channel without readings): the rise with the readings'
  // places and the rate with two, kNoFigure where there is none; "稳定" or "".
  std::string RiseText(int channel, int places) const;
  std::string RateText(int channel) const;
  std::string StableText(int channel) const;
  // The status bar: "稳定于 hh:mm:ss" while the test is stable, "" otherwise.
  std::string TestStableText() const;
  // "报警 3" while alarms are active, "" otherwise.
  std::string AlarmCountText() const;

 private:
  ChannelTable table_;
  HeatRunSettings settings_;
  std::optional<ChannelTable> pending_table_;
  std::optional<HeatRunSettings> pending_settings_;
  uint64_t box_seen_ = 0;
  AlarmMonitor alarms_;
  HeatRun heat_;
  std::array<ShownHeat, kChannelCount> shown_{};
  bool beep_ = false;
};

}  // namespace tcs
