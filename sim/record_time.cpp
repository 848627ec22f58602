// Record times.
#include "sim/record_time.h"

#include <cstdio>

#include "support/civil_days.h"

namespace tcs::sim {

bool ParseRecordTime(const std::string& text, RecordTime* out) {
  RecordTime t;
  char tail = 0;
  // Any text after the seconds fills tail and makes sscanf return 7, so "2023-01-02 03:04:05 x" is
  // rejected.
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &t.year, &t.month, &t.day, &t.hour,
                  &t.minute, &t.second, &tail) != 6) {
    return false;
  }
  // The day has only a lower bound here; its upper bound comes from the calendar round trip below.
  if (t.year < 0 || t.year > 65535 || t.month < 1 || t.month > 12 || t.day < 1 || t.hour < 0 ||
      t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59) {
    return false;
  }
  int y = 0, m = 0, d = 0;
  CivilFromDays(DaysFromCivil(t.year, t.month, t.day), &y, &m, &d);
  if (y != t.year || m != t.month || d != t.day) return false;  // 2023-02-30 and the like
  *out = t;
  return true;
}

RecordTime AddSeconds(const RecordTime& t, long long s) {
  long long total = DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600LL +
                    t.minute * 60LL + t.second + s;
  // This is floor division. With total -1, days is 0 and rest is -1, which becomes 86399 on day
  // -1, giving 23:59:59 of the previous day.
  long long days = total / 86400;
  long long rest = total % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  RecordTime r;
  CivilFromDays(days, &r.year, &r.month, &r.day);
  r.hour = static_cast<int>(rest / 3600);
  r.minute = static_cast<int>(rest % 3600 / 60);
  r.second = static_cast<int>(rest % 60);
  return r;
}

std::string RecordHeader(uint32_t tag, const RecordTime& t) {
  tcs::RecordHeader header;
  // The time fields are copied into the RecordTime base of the header.
  static_cast<RecordTime&>(header) = t;
  // A tag of 0x01020304 becomes the bytes 01 02 03 04.
  for (int i = 0; i < 4; ++i) header.tag[i] = static_cast<uint8_t>(tag >> (24 - 8 * i));
  uint8_t bytes[kRecordHeaderSize];
  EncodeRecordHeader(header, bytes);
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace tcs::sim
