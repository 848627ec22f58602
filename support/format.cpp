// Date-time texts and decimal integer parsing (the number formats are in number_format.cpp).
#include "support/format.h"

#include <climits>

#include "support/civil_days.h"
#include "support/trim.h"

namespace tcs {
namespace {

// The magnitude is padded and the sign put in front: -5 at width 2 gives "-05".
std::string Padded(int value, size_t width) {
  std::string text = std::to_string(value < 0 ? -value : value);
  while (text.size() < width) text.insert(text.begin(), '0');
  return value < 0 ? "-" + text : text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads 1..max_digits decimal digits at *pos; false when there are none or too many.
bool ReadNumber(const std::string& text, size_t* pos, size_t max_digits, int* out) {
  size_t end = *pos;
  int value = 0;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
    // Stopping at the digit past max_digits rejects a five-digit year, and on any failure *pos is
    // left where it was.
    if (end - *pos == max_digits) return false;
    value = value * 10 + (text[end] - '0');
    ++end;
  }
  if (end == *pos) return false;
  *pos = end;
  *out = value;
  return true;
}

bool Expect(const std::string& text, size_t* pos, char c) {
  if (*pos >= text.size() || text[*pos] != c) return false;
  ++*pos;
  return true;
}

}  // namespace

std::string FormatDate(const LocalTime& t) {
  return Padded(t.year, 4) + "-" + Padded(t.month, 2) + "-" + Padded(t.day, 2);
}

std::string FormatDateTime(const LocalTime& t) {
  return FormatDate(t) + " " + Padded(t.hour, 2) + ":" + Padded(t.minute, 2) + ":" +
         Padded(t.second, 2);
}

bool ParseDateTime(const std::string& text, LocalTime* out) {
  const std::string s = TrimBlanks(text);
  size_t pos = 0;
  LocalTime t;
  // A one-digit month or day is accepted as well, since only the digit counts have upper limits.
  if (!ReadNumber(s, &pos, 4, &t.year) || !Expect(s, &pos, '-') ||
      !ReadNumber(s, &pos, 2, &t.month) || !Expect(s, &pos, '-') ||
      !ReadNumber(s, &pos, 2, &t.day)) {
    return false;
  }
  if (pos < s.size()) {
    // A time follows after blanks: hours and minutes, seconds optional.
    if (!IsBlank(s[pos])) return false;
    while (pos < s.size() && IsBlank(s[pos])) ++pos;
    if (!ReadNumber(s, &pos, 2, &t.hour) || !Expect(s, &pos, ':') ||
        !ReadNumber(s, &pos, 2, &t.minute)) {
      return false;
    }
    // Seconds are optional; without them t.second keeps its 0.
    if (pos < s.size() && (!Expect(s, &pos, ':') || !ReadNumber(s, &pos, 2, &t.second))) {
      return false;
    }
    if (pos != s.size()) return false;
  }
  // Ranges are checked only after parsing, so the day is compared with the real length of its
  // month: February 29 passes only in leap years, and year 0 fails.
  if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 ||
      t.day > DaysInMonth(t.year, t.month) || t.hour > 23 || t.minute > 59 || t.second > 59) {
    return false;
  }
  *out = t;
  return true;
}

bool ParseInt(const std::string& text, long long* out) {
  const std::string s = TrimBlanks(text);
  size_t pos = 0;
  bool negative = false;
  // A lone sign leaves nothing to read, and the check below rejects it.
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
  if (pos == s.size()) return false;
  // Accumulate as a negative number so that LLONG_MIN is reachable.
  long long value = 0;
  for (; pos < s.size(); ++pos) {
    if (s[pos] < '0' || s[pos] > '9') return false;
    const int digit = s[pos] - '0';
    // Division truncates toward zero, so this bound is exact: value*10 - digit would drop below
    // LLONG_MIN exactly when value is below it.
    if (value < (LLONG_MIN + digit) / 10) return false;
    value = value * 10 - digit;
  }
  if (!negative) {
    // "9223372036854775808" reaches LLONG_MIN but has no positive form, so it fails while
    // "-9223372036854775808" succeeds.
    if (value == LLONG_MIN) return false;
    value = -value;
  }
  *out = value;
  return true;
}

std::string Chars(const std::string& text, size_t first, size_t count) {
  // Positions count from 1; a first of 0 or past the end gives "", and substr clips the count, so
  // Chars("abc", 2, 5) is "bc".
  if (first < 1 || first > text.size()) return std::string();
  return text.substr(first - 1, count);
}

}  // namespace tcs
