// The curve chart as a picture for the test report: drawn at its current size on white and
// written as a Windows bitmap (24-bit BMP).
#pragma once

#include <QString>

class QCustomPlot;

namespace tcs::ui {

// Writes the chart as a BMP to path, whatever the name's extension; false when the file cannot
// be written.
bool SaveChartBitmap(QCustomPlot* chart, const QString& path);

}  // namespace tcs::ui
