// The per-channel summary of a test for the report's second sheet ("通道明细"): name, last
// value, rise, maximum, minimum, average, rate and stable-since time, from the test's cycles fed
// in order (live, or read back from the stored rows of an archived test).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "channels/channel_figures.h"

namespace tcs {

struct ChannelSummaryRow {
  int channel = 0;            // 1-based
  std::string display_name;   // "CH17 轴承" or "CH17"
  std::optional<double> last;
  // The heat-run figures as the channel list shows them after the last cycle (ShownHeat).
  std::optional<double> rise;
  std::optional<double> max;
  std::optional<double> min;
  std::optional<double> average;  // over the readings that came
  std::optional<double> rate;     // K/h
  std::string stable_since;       // "yyyy-mm-dd hh:mm:ss", "" when not stable at the end
};

class ChannelSummary {
 public:
  explicit ChannelSummary(const ChannelTable& table = {}, const HeatRunSettings& settings = {});
  // One cycle, as ChannelFigures::Feed (whose alarm lines it returns).
  std::vector<AlarmEvent> Feed(const LocalTime& time, const CycleReadings& readings);
  // One row per shown channel that had at least one reading, in channel order.
  std::vector<ChannelSummaryRow> Rows() const;
  // The sheet's headings: 通道, 最后值, 温升, 最大值, 最小值, 平均值, 速率(K/h), 稳定于.
  static std::vector<std::string> Headings();
  // When the test became stable, as the window's status bar says it; none when it is not.
  std::optional<double> TestStableSince() const { return figures_.TestStableSince(); }
  // A row as the sheet's texts, values with `places` decimals, the rate with two; a rise or a
  // rate without a value is kNoFigure, as in the channel list.
  static std::vector<std::string> Texts(const ChannelSummaryRow& row, int places);

 private:
  struct Extremes {
    std::optional<double> last, max, min;
    double sum = 0;
    long long count = 0;
  };
  ChannelFigures figures_;
  std::vector<Extremes> extremes_;
};

}  // namespace tcs
