// The time axis's ticks and labels, chosen from the axis's length in pixels so that no two
// labels overlap; the date is shown once, beside the axis, when every tick shares it.
#pragma once

#include <string>
#include <vector>

namespace tcs {

struct TimeTick {
  double x = 0;       // seconds since the epoch (local time stamps, see chart_time.h)
  std::string label;  // one or two lines, "\n" between them
};

struct TimeTicks {
  double step = 0;  // seconds between ticks; 0 when there are none
  std::vector<TimeTick> ticks;
  // The date "yyyy-mm-dd" all ticks share, when they share one (their labels then leave it
  // out); else empty.
  std::string common_date;
};

// A label's width in pixels: its longest line, char_width per character.
double TimeLabelWidth(const std::string& label, double char_width);

// Ticks on [lo, hi] (seconds) over an axis of the given length: the shortest step of a fixed
// list (seconds up to weeks) at whose spacing the widest label plus min_gap pixels fits, ticks
// on whole multiples of the step in local time. Labels "hh:mm:ss" under a minute, "hh:mm"
// under a day, the date from a day; when the ticks fall on more than one date, labels under a
// day carry the date on a first line. Nothing for an empty or reversed range or no pixels.
TimeTicks PlanTimeTicks(double lo, double hi, double pixels, double char_width, double min_gap);

}  // namespace tcs
