// The test report's picture: the test's own rows drawn off screen at the fixed size, whatever
// the chart on screen shows (a history, perhaps), with the curves the user left shown. The
// window's reports (current or archived test) and tcscan-cli report all draw it here.
#pragma once

#include <QString>
#include <vector>

#include "chart/chart_source.h"
#include "ui/report_picture.h"

namespace tcs::ui {

class CurveChart;

// Channels 1 .. count named as in the chart's legend, each shown as its curve on the chart is.
std::vector<ReportChannel> ReportChannelsOf(const CurveChart& chart, int count);

// "CH1" .. "CH" + count, all shown.
std::vector<ReportChannel> AllReportChannels(int count);

// Draws the channels' curves from source at kReportPictureSize and writes them as a 24-bit BMP
// to path, whatever the name's extension. False with *error set when the rows cannot be read
// or the file not written.
bool SaveReportPictureOf(const tcs::ChartSource& source,
                         const std::vector<ReportChannel>& channels, const QString& path,
                         QString* error);

// SaveReportPictureOf for the current test's count curves (newdata).
bool SaveTestReportPicture(const tcs::Database& db, const CurveChart& chart, int count, const QString& path,
                           QString* error);

}  // namespace tcs::ui
