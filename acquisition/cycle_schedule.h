// When the next measurement cycle starts, and how long its request may wait for the reply.
#pragma once

#include <cstdint>
#include <functional>

namespace tcs {

// The interval minus 100 ms, never less than 100 ms (an interval of 0 is accepted by start).
uint32_t MeasurementBudgetMs(int interval_ms);

// Drift-free cycle starts on a millisecond clock: each cycle is due one interval after the
// previous one began; when the due time is a whole interval (or more) past, as after a
// reconnection, the schedule starts again from now.
class CycleSchedule {
 public:
  // The start of the next cycle (may be in the past, then the cycle starts at once).
  int64_t NextStart(int64_t now_ms, int interval_ms) const;
  // Records that a cycle began at start_ms.
  void Started(int64_t start_ms);

 private:
  bool has_previous_ = false;
  int64_t previous_ = 0;
};

// The clock the acquisition's cycles run on: a millisecond count that never goes back, and a
// wait that returns once that many milliseconds have passed or a stop was requested (true then).
struct CycleClock {
  std::function<int64_t()> now_ms;
  std::function<bool(int64_t ms)> wait;
};

// Waits on the clock for the start of the next cycle and records that start in the schedule (also
// when a stop request cut the wait short); returns it. With fast receive (test mode) the cycle
// starts at once: cycles follow each other as fast as the instrument answers.
int64_t WaitForCycleStart(CycleSchedule& schedule, const CycleClock& clock, int interval_ms,
                          bool fast_receive);

}  // namespace tcs
