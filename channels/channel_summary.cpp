// The per-channel summary of a test for the report's second sheet.
#include "channels/channel_summary.h"

#include <algorithm>
#include <cmath>

#include "support/format.h"

namespace tcs {

ChannelSummary::ChannelSummary(const ChannelTable& table, const HeatRunSettings& settings)
    : figures_(table, settings), extremes_(kChannelCount) {}

std::vector<AlarmEvent> ChannelSummary::Feed(const LocalTime& time,
                                             const CycleReadings& readings) {
  // The figures are fed first so that the returned alarm lines belong to this same cycle. The
  // extremes below are kept here beside them and are not read from the figures.
  std::vector<AlarmEvent> events = figures_.Feed(time, readings);
  for (int c = 1; c <= kChannelCount; ++c) {
    const std::optional<double>& r = readings[c - 1];
    // A missing or non-finite reading (NaN, infinity) leaves the channel's last, extremes, sum and
    // count untouched, so the average is taken over finite readings only.
    if (!r || !std::isfinite(*r)) continue;
    Extremes& e = extremes_[c - 1];
    e.last = *r;
    // Max and min start empty, so the first finite reading becomes both.
    e.max = e.max ? std::max(*e.max, *r) : *r;
    e.min = e.min ? std::min(*e.min, *r) : *r;
    e.sum += *r;
    ++e.count;
  }
  return events;
}

std::vector<ChannelSummaryRow> ChannelSummary::Rows() const {
  std::vector<ChannelSummaryRow> rows;
  const ChannelTable& table = figures_.Table();
  for (int c = 1; c <= kChannelCount; ++c) {
    const Extremes& e = extremes_[c - 1];
    // A shown channel with no finite reading is skipped as well, which also keeps the average
    // below from dividing by zero.
    if (!table.Row(c).shown || e.count == 0) continue;
    ChannelSummaryRow row;
    row.channel = c;
    row.display_name = table.DisplayName(c);
    row.last = e.last;
    row.max = e.max;
    row.min = e.min;
    // Readings 20, 22 and 27 give a sum of 69 over a count of 3, so the average is 23.
    row.average = e.sum / static_cast<double>(e.count);
    // As the channel list shows them at the end of the test.
    const ShownHeat& h = figures_.Shown(c);
    row.rise = h.rise;
    row.rate = h.rate;
    // Without a stable time, stable_since stays the empty text that the sheet shows.
    if (h.stable_since) row.stable_since = DateTimeText(*h.stable_since);
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> ChannelSummary::Headings() {
  return {"通道", "最后值", "温升", "最大值", "最小值", "平均值", "速率(K/h)", "稳定于"};
}

std::vector<std::string> ChannelSummary::Texts(const ChannelSummaryRow& row, int places) {
  const auto number = [](const std::optional<double>& v, int p) {
    return v ? FormatPlaces(RoundTo4(*v), p) : std::string();
  };
  // The rise and the rate as the channel list writes them: kNoFigure where it has none.
  const auto figure = [](const std::optional<double>& v, int p) {
    // A missing last, max, min or average is written as empty text. A missing rise or rate is
    // written as kNoFigure instead.
    return v ? FormatPlaces(RoundTo4(*v), p) : std::string(kNoFigure);
  };
  // The rate always takes two decimals, whatever `places` is.
  return {row.display_name,        number(row.last, places), figure(row.rise, places),
          number(row.max, places), number(row.min, places),  number(row.average, places),
          figure(row.rate, 2),     row.stable_since};
}

}  // namespace tcs
