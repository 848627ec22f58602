// Days since 1970-01-01 of a date in the proleptic Gregorian calendar, and back, and the days of
// a month: the one home of this arithmetic for the chart's ticks, the heat run's clock, the
// archive, the simulator and the checks of date texts and record times.
#pragma once

namespace tcs {

long long DaysFromCivil(long long year, int month, int day);
void CivilFromDays(long long days, int* year, int* month, int* day);

// The days of `month` (1 to 12) of `year`, leap years counted.
int DaysInMonth(long long year, int month);

}  // namespace tcs
