// The test report's picture of the current test: its own rows (newdata) drawn off screen at the
// fixed size, whatever the chart on screen shows (a history, perhaps), with the curves the
// user left shown.
#pragma once

#include <QString>
#include <vector>

#include "ui/report_picture.h"

namespace tcs::ui {

class CurveChart;

// "CH1" .. "CH" + count, each shown as its curve on the chart is.
std::vector<ReportChannel> ReportChannelsOf(const CurveChart& chart, int count);

// Draws the current test's count curves and writes them as a 24-bit BMP to path, whatever the
// name's extension. False with *error set when the rows cannot be read or the file not written.
bool SaveTestReportPicture(const CurveChart& chart, int count, const QString& path,
                           QString* error);

}  // namespace tcs::ui
