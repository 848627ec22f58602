// Alarms and heat-run figures per cycle, and the hand-over of the table to the acquisition.
#include "channels/channel_figures.h"

#include "support/format.h"

namespace tcs {

void ChannelConfigBox::Publish(const ChannelTable& table, const HeatRunSettings& settings) {
  std::lock_guard<std::mutex> lock(mutex_);
  table_ = table;
  settings_ = settings;
  ++version_;
}

bool ChannelConfigBox::TakeNewer(uint64_t* seen, ChannelTable* table,
                                 HeatRunSettings* settings) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (version_ == *seen) return false;
  *seen = version_;
  *table = table_;
  *settings = settings_;
  return true;
}

ChannelFigures::ChannelFigures(const ChannelTable& table, const HeatRunSettings& settings)
    : table_(table), settings_(settings), heat_(settings) {}

bool ChannelFigures::TakeFrom(const ChannelConfigBox& box) {
  ChannelTable table;
  HeatRunSettings settings;
  if (!box.TakeNewer(&box_seen_, &table, &settings)) return false;
  pending_table_ = table;
  pending_settings_ = settings;
  return true;
}

std::vector<AlarmEvent> ChannelFigures::Feed(const LocalTime& time,
                                             const CycleReadings& readings) {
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
  beep_ = false;
  if (settings_.beep) {
    for (const AlarmEvent& e : events) beep_ = beep_ || e.kind != AlarmEvent::kRecovered;
  }
  heat_.Feed(LocalSeconds(time), readings, table_.AmbientChannel(), table_);
  return events;
}

void ChannelFigures::Reset() {
  alarms_.Reset();
  heat_.Reset();
  beep_ = false;
}

std::string ChannelFigures::RiseText(int channel, int places) const {
  const ChannelHeat& h = heat_.Channel(channel);
  return h.rise ? FormatPlaces(RoundTo4(*h.rise), places) : std::string();
}

std::string ChannelFigures::RateText(int channel) const {
  const ChannelHeat& h = heat_.Channel(channel);
  return h.rate ? FormatPlaces(RoundTo4(*h.rate), 2) : std::string();
}

std::string ChannelFigures::StableText(int channel) const {
  return heat_.Channel(channel).stable ? "稳定" : "";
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
