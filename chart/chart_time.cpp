// Time stamps of the data tables as chart x values and back.
#include "chart/chart_time.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "support/civil_days.h"

namespace tcs {
namespace {

bool Digits(const char* text, size_t pos, size_t count, int* value) {
  int v = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *value = v;
  return true;
}

// The moment a local hour begins. An hour that the clock runs through twice (summer time
// ending) gives its first pass, whatever was converted before; an hour the clock skips gives
// what mktime makes of it.
bool HourStart(int year, int month, int day, int hour, double* seconds) {
  std::tm wanted{};
  wanted.tm_year = year - 1900;
  wanted.tm_mon = month - 1;
  wanted.tm_mday = day;
  wanted.tm_hour = hour;
  bool found = false;
  for (int isdst : {1, 0}) {
    std::tm tm = wanted;
    tm.tm_isdst = isdst;
    const std::time_t t = std::mktime(&tm);
    std::tm back{};
    if (t == static_cast<std::time_t>(-1) || localtime_r(&t, &back) == nullptr) continue;
    if (back.tm_year != wanted.tm_year || back.tm_mon != wanted.tm_mon ||
        back.tm_mday != wanted.tm_mday || back.tm_hour != wanted.tm_hour || back.tm_min != 0 ||
        back.tm_sec != 0) {
      continue;  // no such hour with that offset
    }
    if (!found || t < *seconds) *seconds = static_cast<double>(t);
    found = true;
  }
  if (found) return true;
  std::tm tm = wanted;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return false;
  *seconds = static_cast<double>(t);
  return true;
}

}  // namespace

bool EpochCache::Convert(const char* text, size_t size, double* seconds) {
  if (size != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':') {
    return false;
  }
  int minute, second;
  if (!Digits(text, 14, 2, &minute) || !Digits(text, 17, 2, &second) || minute > 59 ||
      second > 59) {
    return false;
  }
  if (!valid_ || std::memcmp(text, hour_text_, 13) != 0) {
    int year, month, day, hour;
    if (!Digits(text, 0, 4, &year) || !Digits(text, 5, 2, &month) || !Digits(text, 8, 2, &day) ||
        !Digits(text, 11, 2, &hour) || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour > 23) {
      return false;
    }
    double start;
    if (!HourStart(year, month, day, hour, &start)) return false;
    std::memcpy(hour_text_, text, 13);
    hour_start_ = start;
    valid_ = true;
  }
  *seconds = hour_start_ + minute * 60 + second;
  return true;
}

bool LocalTimeToEpoch(const std::string& text, double* seconds) {
  EpochCache cache;
  return cache.Convert(text, seconds);
}

std::string EpochToLocalTime(double seconds) {
  const std::time_t t = static_cast<std::time_t>(std::floor(seconds));
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return std::string();
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

}  // namespace tcs
