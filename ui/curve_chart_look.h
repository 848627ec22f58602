// What the curve chart on its page and the report's picture of it share: colours, fonts, axes,
// the legend's place, the time axis's labels, scaling and the points of a curve.
#pragma once

#include <qcustomplot.h>

#include <vector>

#include "chart/chart_buckets.h"

namespace tcs::ui {

// Channel index (0-based) to its line: sixteen colours, a line style per group of sixteen.
QPen ChannelPen(int index);

// Colours, fonts, the four axes (scales on the bottom and left), the hidden title "温度", the
// time axis's ticker and the legend right of the plot at the top.
void SetUpChartLook(QCustomPlot* plot);

// As many legend entries in a column as a chart of this height holds.
void WrapLegend(QCustomPlot* plot, int height);

// The time axis from the first to the last point of the shown curves, the value axis over their
// values with a twentieth more room above and below. Nothing when no shown curve has a point.
void FitAxesToCurves(QCustomPlot* plot);

// Replaces a graph's points; a break (chart_gaps.h) leaves a gap in the line.
void SetGraphPoints(QCPGraph* graph, const std::vector<tcs::ChartPoint>& points);

// True when a shown curve has a point.
bool HasShownPoints(const QCustomPlot* plot);

// The time axis's ticks, chosen for the axis's length (PlanTimeTicks) so that labels never
// overlap; the date all ticks share is the axis's label. No ticks and no label while no curve
// has a point (an empty chart has no dates to show).
class TimeAxisTicker : public QCPAxisTicker {
 public:
  explicit TimeAxisTicker(QCPAxis* axis) : axis_(axis) {}
  void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                QVector<double>& ticks, QVector<double>* subTicks,
                QVector<QString>* tickLabels) override;

 private:
  QCPAxis* axis_;
};

}  // namespace tcs::ui
