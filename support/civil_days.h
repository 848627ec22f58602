// Days since 1970-01-01 of a date in the proleptic Gregorian calendar, and back: the one home
// of this arithmetic for the chart's ticks, the heat run's clock, the archive and the simulator.
#pragma once

namespace tcs {

long long DaysFromCivil(long long year, int month, int day);
void CivilFromDays(long long days, int* year, int* month, int* day);

}  // namespace tcs
