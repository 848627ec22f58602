// Alarm states of the channels during a test.
#include "channels/alarm_monitor.h"

#include <cmath>

namespace tcs {

// Each of the five kinds has its own text, and AlarmKindOfText matches stored texts against these
// same strings. The trailing "" is reached only for a value outside the enum.
const char* AlarmEvent::KindText() const {
  switch (kind) {
    case kAboveHigh:
      return "超上限";
    case kBelowLow:
      return "超下限";
    case kRecovered:
      return "恢复";
    case kInstrumentLost:
      return "仪器连接中断";
    case kInstrumentBack:
      return "仪器已恢复";
  }
  return "";
}

AlarmEvent InstrumentLine(AlarmEvent::Kind kind, const std::string& time) {
  AlarmEvent event;
  event.time = time;
  event.kind = kind;
  return event;
}

std::string InstrumentGapText(const std::string& lost, const std::string& back) {
  return "仪器连接中断于 " + lost + "，" + back + " 恢复，其间没有读数";
}

// Pairs each kInstrumentBack with the latest kInstrumentLost before it. A second loss before a
// return replaces the first, so the gap starts at the later loss. A return with no pending loss
// adds nothing. Two returns at the same time keep only the later text.
std::map<std::string, std::string> InstrumentGaps(const std::vector<AlarmEvent>& lines) {
  std::map<std::string, std::string> gaps;
  const AlarmEvent* lost = nullptr;
  for (const AlarmEvent& e : lines) {
    if (e.kind == AlarmEvent::kInstrumentLost) lost = &e;
    if (e.kind == AlarmEvent::kInstrumentBack && lost != nullptr) {
      gaps[e.time] = InstrumentGapText(lost->time, e.time);
      lost = nullptr;
    }
  }
  return gaps;
}

// kRecovered is left out of the loop because it is also the fallback, so its own text and any
// unknown text both give kRecovered.
AlarmEvent::Kind AlarmKindOfText(const std::string& text) {
  for (AlarmEvent::Kind kind : {AlarmEvent::kAboveHigh, AlarmEvent::kBelowLow,
                                AlarmEvent::kInstrumentLost, AlarmEvent::kInstrumentBack}) {
    AlarmEvent e;
    e.kind = kind;
    if (text == e.KindText()) return kind;
  }
  return AlarmEvent::kRecovered;
}

bool AlarmEvent::operator==(const AlarmEvent& other) const {
  return time == other.time && channel == other.channel && name == other.name &&
         value == other.value && limit == other.limit && kind == other.kind;
}

std::vector<AlarmEvent> AlarmMonitor::Feed(const ChannelTable& table, const std::string& time,
                                           const CycleReadings& readings) {
  std::vector<AlarmEvent> events;
  for (int c = 1; c <= kChannelCount; ++c) {
    const std::optional<double>& reading = readings[c - 1];
    // A non-finite reading (NaN or infinity) is treated like a missing one: the state is kept and
    // no line is added.
    if (!reading || !std::isfinite(*reading)) continue;
    const double value = *reading;
    const ChannelSetting& row = table.Row(c);
    AlarmState now = AlarmState::kNormal;
    double limit = 0;
    // High is tested first, so a value that passes both tests (possible only when low > high)
    // counts as high.
    if (row.high && value > *row.high) {
      now = AlarmState::kHigh;
      limit = *row.high;
    } else if (row.low && value < *row.low) {
      now = AlarmState::kLow;
      limit = *row.low;
    }
    AlarmState& was = state_[c - 1];
    if (now == was) continue;
    AlarmEvent event{time, c, row.name, value, limit, AlarmEvent::kRecovered};
    if (now == AlarmState::kNormal) {
      // The recovery line carries the limit saved when the alarm began, because the table's limit
      // may since have been moved or removed.
      event.limit = crossed_limit_[c - 1];
      --active_;
    } else {
      event.kind = now == AlarmState::kHigh ? AlarmEvent::kAboveHigh : AlarmEvent::kBelowLow;
      crossed_limit_[c - 1] = limit;
      // active_ counts channels in alarm. For example, normal→high takes it 0→1, high→low keeps it
      // at 1, and low→normal takes it back to 0.
      if (was == AlarmState::kNormal) ++active_;
    }
    was = now;
    events.push_back(event);
  }
  return events;
}

AlarmState AlarmMonitor::State(int channel) const {
  if (channel < 1 || channel > kChannelCount) return AlarmState::kNormal;
  return state_[channel - 1];
}

// crossed_limit_ is left stale, but it is only read on a recovery, and a recovery is always
// preceded by an alarm that rewrites it.
void AlarmMonitor::Reset() {
  state_.fill(AlarmState::kNormal);
  active_ = 0;
}

}  // namespace tcs
