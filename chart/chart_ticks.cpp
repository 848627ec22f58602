// The time axis's ticks, spaced so that their labels never overlap.
#include "chart/chart_ticks.h"

#include <algorithm>
#include <cmath>

#include "chart/chart_time.h"
#include "support/civil_days.h"

namespace tcs {

namespace {

constexpr double kMinute = 60, kHour = 3600, kDay = 86400;
const double kSteps[] = {1,         2,         5,          10,        15,       30,
                         kMinute,   2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute,
                         30 * kMinute, kHour,  2 * kHour,  3 * kHour, 6 * kHour, 12 * kHour,
                         kDay,      2 * kDay,  7 * kDay,   14 * kDay, 28 * kDay, 56 * kDay,
                         91 * kDay, 182 * kDay, 364 * kDay};
// More ticks than this are never worth making (the axis would need to be very long).
constexpr size_t kMaxTicks = 1000;


// How far local time is ahead of the epoch's count at x, in seconds.
double LocalOffset(double x) {
  const std::string t = EpochToLocalTime(x);
  if (t.size() != 19) return 0;
  const int y = std::stoi(t.substr(0, 4)), mo = std::stoi(t.substr(5, 2)),
            d = std::stoi(t.substr(8, 2)), h = std::stoi(t.substr(11, 2)),
            mi = std::stoi(t.substr(14, 2)), s = std::stoi(t.substr(17, 2));
  const double wall = static_cast<double>(DaysFromCivil(y, mo, d)) * kDay + h * kHour +
                      mi * kMinute + s;
  return wall - std::floor(x);
}

std::string LabelOf(const std::string& text, double step, bool with_date) {
  const std::string date = text.substr(0, 10);
  if (step >= kDay) return date;
  const std::string time = step < kMinute ? text.substr(11, 8) : text.substr(11, 5);
  return with_date ? date + "\n" + time : time;
}

}  // namespace

double TimeLabelWidth(const std::string& label, double char_width) {
  size_t widest = 0, start = 0;
  while (true) {
    const size_t end = label.find('\n', start);
    const size_t len = (end == std::string::npos ? label.size() : end) - start;
    widest = std::max(widest, len);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return static_cast<double>(widest) * char_width;
}

TimeTicks PlanTimeTicks(double lo, double hi, double pixels, double char_width,
                        double min_gap) {
  TimeTicks plan;
  if (!(hi >= lo) || !(pixels > 0) || !std::isfinite(lo) || !std::isfinite(hi)) return plan;
  const double per_second = hi > lo ? pixels / (hi - lo) : 0;
  const double offset = LocalOffset(lo);
  for (size_t i = 0; i < sizeof kSteps / sizeof kSteps[0]; ++i) {
    const double step = kSteps[i];
    const bool last = i + 1 == sizeof kSteps / sizeof kSteps[0];
    // Cheap test first: even the shortest label ("hh:mm") must fit.
    if (!last && per_second > 0 && step * per_second < 5 * char_width + min_gap) continue;
    if ((hi - lo) / step > static_cast<double>(kMaxTicks)) continue;
    // Whole multiples of the step in local time.
    const double wall_lo = lo + offset;
    double wall = std::ceil(wall_lo / step) * step;
    std::vector<double> xs;
    for (; wall - offset <= hi; wall += step) xs.push_back(wall - offset);
    std::vector<std::string> texts;
    for (double x : xs) texts.push_back(EpochToLocalTime(x));
    bool same_date = true;
    for (const std::string& t : texts) same_date = same_date && t.compare(0, 10, texts[0], 0, 10) == 0;
    const bool with_date = !same_date && step < kDay;
    TimeTicks candidate;
    candidate.step = step;
    double widest = 0;
    for (size_t k = 0; k < xs.size(); ++k) {
      TimeTick tick{xs[k], LabelOf(texts[k], step, with_date)};
      widest = std::max(widest, TimeLabelWidth(tick.label, char_width));
      candidate.ticks.push_back(std::move(tick));
    }
    if (same_date && !texts.empty() && step < kDay) candidate.common_date = texts[0].substr(0, 10);
    // Any two neighbours: the distance between their centres holds half of each plus the gap.
    const bool fits = per_second == 0 || step * per_second >= widest + min_gap;
    if (!fits && !last) continue;
    if (!fits && candidate.ticks.size() > 1) candidate.ticks.resize(1);
    return candidate;
  }
  return plan;
}

}  // namespace tcs
