// Local wall-clock time, with a seam so tests can pin the date.
#pragma once

#include <functional>

namespace tcs {

struct LocalTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// The current local time (or the test clock's, when one is set).
LocalTime Now();

// Replaces the clock; an empty function restores the system clock.
void SetClockForTest(std::function<LocalTime()> clock);

}  // namespace tcs
