// The heat-run figures: sliding least-squares rates, rise above ambient, stability.
#include "channels/heat_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "support/civil_days.h"
#include "support/format.h"

namespace tcs {

std::string HeatRunSettingsProblem(const HeatRunSettings& settings) {
  if (settings.window_minutes < 1 || settings.window_minutes > 1440) {
    return "速率窗口应为 1 到 1440 分钟";
  }
  // The isfinite test is needed because NaN fails both comparisons and would otherwise pass.
  if (!std::isfinite(settings.threshold_k_per_h) || settings.threshold_k_per_h <= 0 ||
      settings.threshold_k_per_h > 1000) {
    return "稳定阈值应大于 0 K/h，最多 1000 K/h";
  }
  if (settings.final_readings < 1 || settings.final_readings > 100) {
    return "末次平均读数应为 1 到 100 个";
  }
  return "";
}

std::string StabilityRuleText(const HeatRunSettings& settings) {
  return "稳定判据：" + std::to_string(settings.window_minutes) + " min ≤ " +
         FormatUpTo4(settings.threshold_k_per_h) + " K/h";
}

std::optional<double> AmbientAverage(const CycleReadings& readings,
                                     const std::vector<int>& ambient_channels) {
  double sum = 0;
  int count = 0;
  for (int c : ambient_channels) {
    if (c < 1 || c > kChannelCount || !readings[c - 1] || !std::isfinite(*readings[c - 1])) {
      continue;
    }
    sum += *readings[c - 1];
    ++count;
  }
  // When no ambient channel has a finite reading, there is no ambient value, so non-ambient
  // channels get no rise and no point that cycle.
  if (count == 0) return std::nullopt;
  return sum / count;
}

// ---- SlidingSlope ----------------------------------------------------------------

SlidingSlope::SlidingSlope(double window_seconds) : window_(window_seconds) {}

void SlidingSlope::SetWindow(double window_seconds) { window_ = window_seconds; }

void SlidingSlope::Clear() {
  head_ = size_ = count_ = 0;
  sx_ = sy_ = sxx_ = sxy_ = 0;
}

std::optional<double> SlidingSlope::OldestTime() const {
  if (size_ == 0) return std::nullopt;
  return ring_[head_].first;
}

bool RateMeaningful(size_t readings, double span_seconds, double window_seconds) {
  // With a window of 3600 s, this needs at least 10 points spanning at least 360 s.
  return readings >= kRateMinReadings && span_seconds * 10 >= window_seconds;
}

void SlidingSlope::Drop() {
  const Slot& s = ring_[head_];
  // The slot's points have x = dt + a and y - y_ref: their sums from the slot's own.
  const double a = s.first - t_ref_;
  sx_ -= s.sdt + s.n * a;
  sy_ -= s.sy - s.n * y_ref_;
  sxx_ -= s.sdtdt + 2 * a * s.sdt + s.n * a * a;
  sxy_ -= s.sdty - y_ref_ * s.sdt + a * s.sy - s.n * a * y_ref_;
  count_ -= static_cast<size_t>(s.n);
  // Advancing head_ modulo the ring size keeps the ring's slots oldest-first from head_.
  head_ = (head_ + 1) % ring_.size();
  if (--size_ == 0) Clear();  // exact zeros again: no rounding carried into the next series
}

// Order matters. Σ(x−d)² and the Σxy term −dΣy use the old Σx and Σy. Then Σ(x−d)(y−e) = Σxy − dΣy
// − eΣ(x−d) takes the already shifted Σx before Σy itself is shifted.
void SlidingSlope::Recentre(double t_ref, double y_ref) {
  // Sums of x - d and y - e from those of x and y: the same points, a nearer origin.
  const double n = static_cast<double>(count_);
  const double d = t_ref - t_ref_;
  const double e = y_ref - y_ref_;
  sxx_ += -2 * d * sx_ + n * d * d;
  sxy_ += -d * sy_;
  sx_ -= n * d;
  sxy_ += -e * sx_;
  sy_ -= n * e;
  t_ref_ = t_ref;
  y_ref_ = y_ref;
}

bool SlidingSlope::Add(double t, double y) {
  // A time equal to or before the newest point's is rejected with the sums unchanged.
  if (size_ > 0 && !(t > ring_[(head_ + size_ - 1) % ring_.size()].last)) return false;
  while (size_ > 0 && ring_[head_].last <= t - window_) Drop();
  // The first point of a series becomes the reference, so its x and y are both 0.
  if (size_ == 0) {
    t_ref_ = t;
    y_ref_ = y;
  } else if (std::fabs(t - t_ref_) > window_) {
    // Keeps |x| within about one and a half windows.
    Recentre(t - window_ / 2, y);
  }
  const double width = SlotWidth();
  Slot* slot = size_ > 0 ? &ring_[(head_ + size_ - 1) % ring_.size()] : nullptr;
  // Slots are buckets of floor(t / width). With a 3600 s window the width is 3600 / 4094 ≈ 0.879
  // s. Times 1.0 and 1.5 both give bucket 1 and share a slot, while 1.8 gives bucket 2 and opens a
  // new one.
  if (slot == nullptr || std::floor(t / width) != std::floor(slot->first / width)) {
    // A full ring is doubled (64 slots at first). Its slots are copied oldest-first, which is why
    // head_ restarts at 0. The resize fills the new room with empty slots.
    if (size_ == ring_.size()) {
      // Grows the ring, the oldest slot first again. At most kMaxSlots slots are alive at once
      // while the window stays the same.
      std::vector<Slot> grown;
      grown.reserve(ring_.empty() ? 64 : ring_.size() * 2);
      for (size_t k = 0; k < size_; ++k) grown.push_back(ring_[(head_ + k) % ring_.size()]);
      grown.resize(grown.capacity());
      ring_.swap(grown);
      head_ = 0;
    }
    slot = &ring_[(head_ + size_) % ring_.size()];
    *slot = Slot{t, t, 0, 0, 0, 0, 0};
    ++size_;
  }
  // A slot keeps its sums relative to its own first time, so dt stays within a slot's width and
  // the squares keep their precision.
  const double dt = t - slot->first;
  slot->last = t;
  slot->n += 1;
  slot->sdt += dt;
  slot->sy += y;
  slot->sdtdt += dt * dt;
  slot->sdty += dt * y;
  ++count_;
  const double x = t - t_ref_;
  const double yy = y - y_ref_;
  sx_ += x;
  sy_ += yy;
  sxx_ += x * x;
  sxy_ += x * yy;
  return true;
}

std::optional<double> SlidingSlope::Slope() const {
  // The slope is (Σxy − ΣxΣy/n) / (Σx² − (Σx)²/n), which is unchanged by the reference shift. The
  // denominator is not above 0 when every point has the same time, and then there is no slope.
  if (count_ < 2) return std::nullopt;
  const double n = static_cast<double>(count_);
  const double sxx = sxx_ - sx_ * sx_ / n;
  if (!(sxx > 0)) return std::nullopt;
  return (sxy_ - sx_ * sy_ / n) / sxx;
}

// ---- HeatRun -----------------------------------------------------------------------

HeatRun::HeatRun(const HeatRunSettings& settings)
    : settings_(settings),
      slopes_(kChannelCount, SlidingSlope(settings.window_minutes * 60.0)) {}

void HeatRun::SetSettings(const HeatRunSettings& settings) {
  // When only beep or final_readings changed, the settings are stored and the stretches and
  // windows stay as they are.
  if (settings.window_minutes == settings_.window_minutes &&
      settings.threshold_k_per_h == settings_.threshold_k_per_h) {
    settings_ = settings;
    return;
  }
  settings_ = settings;
  // The points are kept; a shorter window drops its older slots at the next Add.
  for (SlidingSlope& s : slopes_) s.SetWindow(settings.window_minutes * 60.0);
  for (ChannelHeat& h : heat_) {
    h.stable = false;
    h.stable_since.reset();
    h.below_since.reset();
  }
  test_stable_since_.reset();
}

const ChannelHeat& HeatRun::Channel(int channel) const {
  static const ChannelHeat kNone;
  if (channel < 1 || channel > kChannelCount) return kNone;
  return heat_[channel - 1];
}

void HeatRun::StartSeries() {
  for (SlidingSlope& s : slopes_) s.Clear();
  heat_.fill(ChannelHeat{});
  test_stable_since_.reset();
}

size_t HeatRun::MemoryBytes() const {
  size_t bytes = 0;
  for (const SlidingSlope& s : slopes_) bytes += s.MemoryBytes();
  return bytes;
}

void HeatRun::Reset() {
  StartSeries();
  last_t_.reset();
  ambient_.clear();
  is_ambient_.fill(false);
}

void HeatRun::Feed(double t, const CycleReadings& readings, const std::vector<int>& ambient,
                   const ChannelTable& table) {
  // A clock that goes back clears every series but still records t below, so the next cycle
  // compares against the new time. An equal time returns before last_t_ is touched.
  if (last_t_ && t < *last_t_) StartSeries();  // the clock went back
  if (last_t_ && t == *last_t_) return;
  last_t_ = t;
  // The ambient lists are compared as ordered vectors, so the same channels in another order also
  // restart every series.
  if (ambient != ambient_) {
    StartSeries();
    ambient_ = ambient;
    is_ambient_.fill(false);
    for (int c : ambient_) {
      if (c >= 1 && c <= kChannelCount) is_ambient_[c - 1] = true;
    }
  }
  const double window = settings_.window_minutes * 60.0;
  // any_ambient comes from is_ambient_, so a list holding only out-of-range numbers counts as
  // none, and every channel's rate is then of its value.
  const bool any_ambient =
      std::find(is_ambient_.begin(), is_ambient_.end(), true) != is_ambient_.end();
  const std::optional<double> ambient_value = AmbientAverage(readings, ambient_);
  bool all_stable = true;
  bool any_counted = false;
  for (int c = 1; c <= kChannelCount; ++c) {
    ChannelHeat& h = heat_[c - 1];
    const std::optional<double>& reading = readings[c - 1];
    const bool present = reading && std::isfinite(*reading);
    h.value = present ? reading : std::nullopt;
    h.rise.reset();
    std::optional<double> point;
    if (present) {
      // The point is the value itself when no ambient channel is marked or the channel is ambient.
      // Otherwise it is the rise, and only when this cycle has an ambient value.
      if (!any_ambient || is_ambient_[c - 1]) {
        point = *reading;
      } else if (ambient_value) {
        h.rise = *reading - *ambient_value;
        point = h.rise;
      }
    }
    if (point) {
      SlidingSlope& slope = slopes_[c - 1];
      slope.Add(t, *point);
      if (!h.first_time) h.first_time = t;
      const std::optional<double> per_second = slope.Slope();
      const bool meaningful =
          RateMeaningful(slope.Count(), t - slope.OldestTime().value_or(t), window);
      h.rate =
          per_second && meaningful ? std::optional<double>(*per_second * 3600.0) : std::nullopt;
      const bool full = t - *h.first_time >= window;
      const bool steady = full && h.rate && std::fabs(*h.rate) <= settings_.threshold_k_per_h;
      if (!steady) {
        h.below_since.reset();
      } else if (!h.below_since) {
        h.below_since = t;
      }
      // With a 3600 s window and the rate steady from t = 7200 on, below_since is 7200, and the
      // channel is first stable at t = 10800.
      h.stable = h.below_since && t - *h.below_since >= window;
      if (!h.stable) {
        h.stable_since.reset();
      } else if (!h.stable_since) {
        h.stable_since = t;
      }
    }
    // A channel without a point this cycle keeps its stable flag from before. Only shown,
    // non-ambient channels that have had a point count.
    if (table.Row(c).shown && h.first_time && !is_ambient_[c - 1]) {
      any_counted = true;
      all_stable = all_stable && h.stable;
    }
  }
  // With no counted channel the test is not stable, even though all_stable stayed true.
  if (!(any_counted && all_stable)) {
    test_stable_since_.reset();
  } else if (!test_stable_since_) {
    test_stable_since_ = t;
  }
}

// ---- clock ---------------------------------------------------------------------------


std::string DateTimeText(double seconds) {
  // Using floor rather than truncation sends a negative fraction down to the earlier second.
  const long long s = static_cast<long long>(std::floor(seconds));
  long long days = s / 86400;
  long long rest = s % 86400;
  // For negative seconds the remainder is moved into 0 … 86399: −1 s gives days −1 and rest 86399,
  // which is 1969-12-31 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  int y, m, d;
  CivilFromDays(days, &y, &m, &d);
  char text[32];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d %s", y, m, d, ClockText(seconds).c_str());
  return text;
}

double LocalSeconds(const LocalTime& t) {
  const long long days = DaysFromCivil(t.year, t.month, t.day);
  // The milliseconds are added as a fraction of a second after the whole seconds.
  return static_cast<double>(days * 86400 + t.hour * 3600 + t.minute * 60 + t.second) +
         t.millisecond / 1000.0;
}

std::string ClockText(double seconds) {
  long long s = static_cast<long long>(std::floor(seconds));
  // The same floor and modulo of 86400 as DateTimeText keep times before 1970 within one day, e.g.
  // −1 s gives 23:59:59.
  s %= 86400;
  if (s < 0) s += 86400;
  char text[16];
  std::snprintf(text, sizeof(text), "%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

}  // namespace tcs
