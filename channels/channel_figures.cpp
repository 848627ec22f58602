// Alarms and heat-run figures per cycle, and the hand-over of the table to the acquisition.
#include "channels/channel_figures.h"

#include "support/format.h"

namespace tcs {

// Copies the table and the settings under the lock and raises the version, so any ChannelFigures
// whose seen count differs takes this pair at its next TakeFrom. A table and its settings are
// always handed over together.
void ChannelConfigBox::Publish(const ChannelTable& table, const HeatRunSettings& settings) {
  std::lock_guard<std::mutex> lock(mutex_);
  table_ = table;
  settings_ = settings;
  ++version_;
}

bool ChannelConfigBox::TakeNewer(uint64_t* seen, ChannelTable* table,
                                 HeatRunSettings* settings) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // version_ and each reader's seen count both start at 0, so nothing is taken before the first
  // Publish, and each Publish is taken at most once per reader.
  if (version_ == *seen) return false;
  *seen = version_;
  *table = table_;
  *settings = settings_;
  return true;
}

std::string HeatFiguresTip(const HeatRunSettings& settings) {
  // For example, window 30 gives "3 分钟". Window 25 is not a multiple of ten and gives 25 * 6 = 150
  // 秒, which is the same tenth in seconds.
  const int window = settings.window_minutes;
  // A tenth of the window, in whole minutes where it is some.
  const std::string tenth =
      window % 10 == 0 ? std::to_string(window / 10) + " 分钟" : std::to_string(window * 6) + " 秒";
  return "温升：通道读数减去同一次测量的环境温度，即各环境通道读数的平均（没有读数的环境通道不计）；"
         "未设环境通道时为“" +
         std::string(kNoFigure) +
         "”。\n"
         "速率：最近 " +
         std::to_string(window) +
         " 分钟（速率窗口）内读数的最小二乘斜率，单位 K/h；设了环境通道时是温升的速率"
         "（环境通道自身是读数的速率）。\n"
         "窗口内至少有 " +
         std::to_string(kRateMinReadings) + " 个读数、且它们跨过窗口的十分之一（" + tenth +
         "）后才显示速率，之前显示“" + kNoFigure +
         "”。\n"
         "稳定：读数已满一个速率窗口，并且在整整一个窗口内速率都显示、其绝对值都不超过 " +
         FormatUpTo4(settings.threshold_k_per_h) +
         " K/h。显示的非环境通道都稳定时，测试稳定。";
}

ChannelFigures::ChannelFigures(const ChannelTable& table, const HeatRunSettings& settings)
    : table_(table), settings_(settings), heat_(settings) {}

bool ChannelFigures::TakeFrom(const ChannelConfigBox& box) {
  ChannelTable table;
  HeatRunSettings settings;
  // Only stages what it takes. Feed applies it, so an edit never lands in the middle of a cycle.
  if (!box.TakeNewer(&box_seen_, &table, &settings)) return false;
  pending_table_ = table;
  pending_settings_ = settings;
  return true;
}

std::vector<AlarmEvent> ChannelFigures::Feed(const LocalTime& time,
                                             const CycleReadings& readings) {
  // Pending changes are applied before the alarms and the heat figures, so the whole cycle works
  // under one table and one set of settings.
  if (pending_table_) {
    table_ = *pending_table_;
    pending_table_.reset();
  }
  if (pending_settings_) {
    settings_ = *pending_settings_;
    heat_.SetSettings(settings_);
    pending_settings_.reset();
  }
  std::vector<AlarmEvent> events = alarms_.Feed(table_, FormatDateTime(time), readings);
  // Cleared on every cycle, so BeepWanted speaks of the last Feed only. Events of kind kRecovered
  // never ask for a beep.
  beep_ = false;
  if (settings_.beep) {
    for (const AlarmEvent& e : events) beep_ = beep_ || e.kind != AlarmEvent::kRecovered;
  }
  heat_.Feed(LocalSeconds(time), readings, table_.AmbientChannels(), table_);
  for (int c = 1; c <= kChannelCount; ++c) {
    const ChannelHeat& h = heat_.Channel(c);
    // A channel without a value this cycle keeps the figures of its last reading. stable_since is
    // copied only while the channel is stable.
    if (!h.value) continue;
    shown_[c - 1] =
        ShownHeat{true, h.rise, h.rate, h.stable ? h.stable_since : std::optional<double>()};
  }
  return events;
}

const ShownHeat& ChannelFigures::Shown(int channel) const {
  // An out-of-range channel gets a default entry with seen false, so the text methods give "".
  static const ShownHeat kNone;
  if (channel < 1 || channel > kChannelCount) return kNone;
  return shown_[channel - 1];
}

// The table, the settings, anything pending and box_seen_ are left as they are, so a staged edit
// still applies at the next Feed.
void ChannelFigures::Reset() {
  alarms_.Reset();
  heat_.Reset();
  shown_.fill(ShownHeat{});
  beep_ = false;
}

std::string ChannelFigures::RiseText(int channel, int places) const {
  const ShownHeat& h = Shown(channel);
  if (!h.seen) return "";
  // The rise is rounded to four places first and then formatted with the readings' places.
  return h.rise ? FormatPlaces(RoundTo4(*h.rise), places) : kNoFigure;
}

std::string ChannelFigures::RateText(int channel) const {
  const ShownHeat& h = Shown(channel);
  if (!h.seen) return "";
  return h.rate ? FormatPlaces(RoundTo4(*h.rate), 2) : kNoFigure;
}

std::string ChannelFigures::StableText(int channel) const {
  return Shown(channel).stable_since ? "稳定" : "";
}

std::string ChannelFigures::TestStableText() const {
  const std::optional<double> since = heat_.TestStableSince();
  return since ? "稳定于 " + ClockText(*since) : std::string();
}

std::string ChannelFigures::AlarmCountText() const {
  const int n = alarms_.ActiveCount();
  return n > 0 ? "报警 " + std::to_string(n) : std::string();
}

}  // namespace tcs
