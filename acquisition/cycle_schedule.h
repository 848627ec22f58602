// When the next measurement cycle starts, and how long its request may wait for the reply.
#pragma once

#include <cstdint>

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

}  // namespace tcs
