// The heat-run result sheet ("温升试验结果"): the unit under test, the test's facts, the ambient,
// the stability rule and when it was met, one judged row per channel, the alarm lines and the
// signature lines. Its content is plain figures and texts, filled by whoever read the test.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "channels/alarm_monitor.h"
#include "reports/workbook.h"

namespace tcs {

// One measuring point's final figures. The rises are over the ambient (the average of the
// ambient channels); the margin and the verdict judge the rise of the averages, as printed.
struct ResultChannel {
  std::string name;                      // "CH17 轴承"
  std::optional<double> last;            // the last reading
  std::optional<double> average;         // the average of its last N readings
  std::optional<double> rise_last;       // the last reading over its cycle's ambient
  std::optional<double> rise_average;    // the average over the ambient of the same cycles
  std::optional<double> rise_limit;      // K; none: not judged
  std::optional<double> margin;          // limit - rise (of the averages)
  std::optional<bool> passed;            // rise <= limit; none: not judged
};

// One ambient channel: its last reading and the average of its last N.
struct ResultAmbientChannel {
  std::string name;
  std::optional<double> last;
  std::optional<double> average;
};

struct HeatRunResultContent {
  // The unit under test.
  std::string unit_model;
  std::string unit_serial;
  std::string unit_load;
  // The test.
  std::string report_number;
  std::string started;
  std::string ended;
  long long duration_seconds = 0;  // 0: not known
  int interval_ms = 0;             // 0: not known
  std::string instrument_number;
  std::string instrument_model;
  std::string operator_name;
  std::string setup_name;  // "" none
  // The final values average this many last readings.
  int final_readings = 3;
  // The ambient: its channels, and its average (of the channels that have a reading) at the
  // last cycle that had one, and over the last N such cycles.
  std::vector<ResultAmbientChannel> ambient_channels;
  std::optional<double> ambient_last;
  std::optional<double> ambient_average;
  // The stability rule and when the test became stable ("" not stable at its end).
  int window_minutes = 60;
  double threshold_k_per_h = 1.0;
  std::string stable_since;
  // One row per shown channel with readings that is not an ambient channel, in channel order.
  std::vector<ResultChannel> channels;
  // Decimals of the readings (1 or 2; -1 when not known: then 2 are printed).
  int places = 1;
};

// The sheet's name.
constexpr const char kResultSheetName[] = "温升试验结果";
// Printed where a test was not stable at its end.
constexpr const char kNotStableText[] = "未达到稳定";

// "1 秒", "2.5 秒", "1 分 30 秒"; "" for 0.
std::string IntervalText(int interval_ms);
// "26 小时 03 分 09 秒", "5 分 00 秒", "12 秒"; "" for 0.
std::string DurationText(long long seconds);
// The places the result prints its figures with (the readings' decimals, 2 when not known).
int ResultPlaces(int places);
// Whether any channel of the result has a rise limit: without one the sheet has no verdict
// columns.
bool ResultHasLimits(const HeatRunResultContent& result);

// Sets the channel's margin and verdict from its rise of the averages as printed (rounded to
// `places`, see ResultPlaces) and its limit: passed when that rise is at most the limit. Without
// a limit or a rise both stay empty.
void JudgeResultChannel(ResultChannel* channel, int places);

// Fills `sheet` with the result and the test's alarm lines (the instrument's outages among
// them): portrait A4, as wide as one page, on as many pages as it takes.
void FillResultSheet(Workbook& sheet, const HeatRunResultContent& result,
                     const std::vector<AlarmEvent>& alarm_lines);

}  // namespace tcs
