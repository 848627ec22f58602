// Days since 1970-01-01 and back, with whole eras of 400 years (146097 days) so that any year,
// before 1970 as well, comes out right.
#include "support/civil_days.h"

namespace tcs {

long long DaysFromCivil(long long y, int m, int d) {
  // January and February count as months of the year before, so a leap day falls at the very end
  // of the shifted year.
  y -= m <= 2;
  // Negative years round down to their era: year -1 gives era -1, not 0.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  // Day of the shifted year, which starts in March: March 1 gives 0, February 29 gives
  // (153*11+2)/5 + 28 = 365.
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1970-01-01 becomes year 1969, era 4, doe 135080, and 4*146097 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

void CivilFromDays(long long z, int* y, int* m, int* d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

int DaysInMonth(long long year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // Only February changes in a leap year: 1900 has 28 days there and 2000 has 29.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace tcs
