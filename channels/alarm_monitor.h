// Alarm states of the channels during a test: a reading above the high limit or below the low
// limit is an alarm (equal to a limit is not); a line is added when a channel enters the alarm
// state and when it leaves it.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "channels/channel_table.h"

namespace tcs {

// One cycle's readings, channel c (1-based) at [c - 1]; none where no reading came.
using CycleReadings = std::array<std::optional<double>, kChannelCount>;

enum class AlarmState { kNormal, kHigh, kLow };

// A line of the alarm list: a channel crossing a limit or coming back within it, or the
// instrument's connection lost during a test and readings coming again. The instrument's lines
// name no channel (0) and carry no value or limit (both 0).
struct AlarmEvent {
  enum Kind { kAboveHigh, kBelowLow, kRecovered, kInstrumentLost, kInstrumentBack };
  std::string time;  // "yyyy-mm-dd hh:mm:ss"
  int channel = 0;   // 1-based; 0 for the instrument's lines
  std::string name;  // the channel's name then ("" when none)
  double value = 0;  // the reading
  double limit = 0;  // the limit crossed; for kRecovered the one that had been crossed
  Kind kind = kAboveHigh;

  // "超上限", "超下限", "恢复", "仪器连接中断", "仪器已恢复"
  const char* KindText() const;
  // The line is the instrument's (no channel, value or limit).
  bool IsInstrumentLine() const { return kind == kInstrumentLost || kind == kInstrumentBack; }
  bool operator==(const AlarmEvent& other) const;
};

// The instrument's line at `time` (kInstrumentLost or kInstrumentBack).
AlarmEvent InstrumentLine(AlarmEvent::Kind kind, const std::string& time);
// The kind a stored KindText names; kRecovered for a text it does not know.
AlarmEvent::Kind AlarmKindOfText(const std::string& text);
// What the first reading after a loss says of the gap before it: "仪器连接中断于 <lost>，<back>
// 恢复，其间没有读数".
std::string InstrumentGapText(const std::string& lost, const std::string& back);
// The gaps of a test's lines: the time of each return (the time of the first reading after the
// gap) with its InstrumentGapText.
std::map<std::string, std::string> InstrumentGaps(const std::vector<AlarmEvent>& lines);

class AlarmMonitor {
 public:
  // Takes one cycle under the table's limits and returns the lines it adds, in channel order.
  // A missing reading leaves its channel's state as it is and adds nothing. A channel that goes
  // straight from one alarm to the other adds one line, for the new alarm. A channel in alarm
  // whose limit was removed or moved recovers at its next reading within the limits.
  std::vector<AlarmEvent> Feed(const ChannelTable& table, const std::string& time,
                               const CycleReadings& readings);
  AlarmState State(int channel) const;  // 1-based
  int ActiveCount() const { return active_; }
  // Every channel back to normal, without lines (a new test).
  void Reset();

 private:
  std::array<AlarmState, kChannelCount> state_{};
  std::array<double, kChannelCount> crossed_limit_{};
  int active_ = 0;
};

}  // namespace tcs
