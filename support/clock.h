// Local wall-clock time, and the clock type that code reading the time is handed.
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

// The system's current local time.
LocalTime SystemNow();

// A source of the current local time: the system clock unless `now` is given (a test pins the
// date by handing in its own).
struct Clock {
  std::function<LocalTime()> now;
  LocalTime Now() const { return now ? now() : SystemNow(); }
};

}  // namespace tcs
