// Fixed-point channel statistics: the sum saturates instead of overflowing.
#include "acquisition/channel_stats.h"

#include <limits>

#include "support/format.h"

namespace tcs {

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  // Overflow is only possible when a and b share a sign, so the sign of b tells which limit was
  // passed.
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? kMax : kMin;
  return sum;
}

}  // namespace

bool ParseFixed4(const std::string& text, int64_t* fixed) {
  size_t pos = 0;
  // A leading '+' or '-' is skipped; only '-' makes the result negative.
  const bool negative = !text.empty() && (text[0] == '-' || text[0] == '+');
  const bool minus = negative && text[0] == '-';
  if (negative) pos = 1;
  // Magnitude in units of 1e-4 as unsigned 128-bit, so that only saturation loses range.
  unsigned __int128 scaled = 0;
  // 2^63, the magnitude of the int64 minimum; it is reachable only by a negative value.
  const unsigned __int128 limit = static_cast<unsigned __int128>(kMax) + 1;
  bool saturated = false;
  int digits = 0;
  int places = -1;
  int first_dropped = -1;  // first digit past four decimals
  bool more_dropped = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '.') {
      if (places >= 0) return false;
      places = 0;
      continue;
    }
    if (c < '0' || c > '9') return false;
    ++digits;
    // Digits past the fourth decimal are not added: the first is kept for rounding, and any later
    // non-zero one is noted.
    if (places >= 0 && ++places > 4) {
      if (first_dropped < 0) {
        first_dropped = c - '0';
      } else if (c != '0') {
        more_dropped = true;
      }
      continue;
    }
    if (!saturated) {
      scaled = scaled * 10 + static_cast<unsigned>(c - '0');
      if (scaled > limit) saturated = true;
    }
  }
  if (digits == 0) return false;
  // Scales short fractions up to four places: "25.3" builds 253, then becomes 253000.
  for (int p = places < 0 ? 0 : places; p < 4 && !saturated; ++p) {
    scaled *= 10;
    if (scaled > limit) saturated = true;
  }
  if (!saturated && first_dropped >= 0) {
    const bool odd = (scaled & 1) != 0;
    // Example "0.12345": scaled 1234 is even with nothing after the 5, so it stays 1234; "0.12355"
    // gives odd 1235, rounded to 1236.
    if (first_dropped > 5 || (first_dropped == 5 && (more_dropped || odd))) ++scaled;
  }
  if (saturated || scaled > limit || (scaled == limit && !minus)) {
    *fixed = minus ? kMin : kMax;
  } else if (minus) {
    *fixed = scaled == limit ? kMin : -static_cast<int64_t>(scaled);
  } else {
    *fixed = static_cast<int64_t>(scaled);
  }
  return true;
}

bool ChannelStats::Add(int channel, const std::string& value_text, int cycle) {
  if (channel < 0 || channel >= kChannels) return false;
  int64_t v = 0;
  if (!ParseFixed4(value_text, &v)) return false;
  Entry& e = entries_[channel];
  // Cycle 1 (or lower) overwrites the entry, so nothing from an earlier test carries over into a
  // channel that reads in cycle 1.
  if (cycle <= 1) {
    e.max = e.min = e.mean = e.sum = v;
    return true;
  }
  if (v > e.max) e.max = v;
  if (v < e.min) e.min = v;
  e.sum = SaturatingAdd(e.sum, v);
  // The mean divides by the cycle number, not by how many values this channel added, so a cycle
  // whose text failed to parse still counts in the divisor.
  e.mean = DivideFixed4(e.sum, cycle);
  return true;
}

std::string ChannelStats::Text(int channel) const {
  if (channel < 0 || channel >= kChannels) return "";
  const Entry& e = entries_[channel];
  return FormatFixed4(e.max, 2) + "," + FormatFixed4(e.min, 2) + "," + FormatFixed4(e.mean, 2);
}

}  // namespace tcs
