// The measurement budget and the drift-free schedule of measurement cycles.
#include "acquisition/cycle_schedule.h"

namespace tcs {

uint32_t MeasurementBudgetMs(int interval_ms) {
  constexpr int kFloorMs = 100;
  // Example: an interval of 150 gives 100 ms; 1000 gives 900 ms.
  if (interval_ms <= 2 * kFloorMs) return kFloorMs;
  return static_cast<uint32_t>(interval_ms - kFloorMs);
}

int64_t CycleSchedule::NextStart(int64_t now_ms, int interval_ms) const {
  const int64_t interval = interval_ms < 0 ? 0 : interval_ms;
  if (!has_previous_) return now_ms;
  const int64_t due = previous_ + interval;
  // Example: previous start 0, interval 1000. At now 1400 the due time 1000 is returned and the
  // cycle starts at once on the grid. At now 2500 it is 1500 late, so the grid restarts at 2500.
  if (now_ms - due >= interval) return now_ms;
  return due;
}

void CycleSchedule::Started(int64_t start_ms) {
  has_previous_ = true;
  previous_ = start_ms;
}

int64_t WaitForCycleStart(CycleSchedule& schedule, const CycleClock& clock, int interval_ms,
                          bool fast_receive) {
  const int64_t now = clock.now_ms();
  if (fast_receive) {
    // Recording the start keeps the schedule current, so the cycle after fast receive ends is due
    // one interval later.
    schedule.Started(now);
    return now;
  }
  const int64_t start = schedule.NextStart(now, interval_ms);
  if (start > now) clock.wait(start - now);
  schedule.Started(start);
  return start;
}

}  // namespace tcs
