// The test report's picture of the curves, drawn off screen at a fixed size from a point
// source: the same picture from the window and from the command line, whatever the chart on
// screen shows or how large it is.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>
#include <vector>

#include "chart/chart_source.h"

namespace tcs::ui {

// The size of the curve chart on its page in a main window of 1590 x 950, whose channel list
// has room for its three columns (laid out off screen by
// ReportPictureTest::FixedSizeIsTheChartInADefaultWindow, which keeps the two equal).
inline constexpr QSize kReportPictureSize(1074, 783);

struct ReportChannel {
  QString name;  // as in the chart's legend: "CH17", or "CH17 轴承" with a name
  bool shown = true;
};

struct ReportPicture {
  QImage image;   // null when the source could not be read
  QString error;  // why not
  // Where things were laid out in the picture: the plot with its axes, the legend, the time
  // labels (their text's bounding boxes).
  QRect plot_area;
  QRect legend_area;
  QVector<QRect> time_labels;
  QString time_axis_label;  // the date the ticks share, or empty
  // The curves' rectangle within the plot and the time and value ranges it spans.
  QRect axis_rect;
  double time_lo = 0, time_hi = 1, value_lo = 0, value_hi = 1;
  // Where a reading lies in the picture (time as the chart's x, seconds since the epoch).
  QPointF PixelOf(double time, double value) const {
    return QPointF(axis_rect.left() + (time - time_lo) / (time_hi - time_lo) * axis_rect.width(),
                   axis_rect.bottom() -
                       (value - value_lo) / (value_hi - value_lo) * axis_rect.height());
  }
};

// Reads channels.size() curves (at most 64) from source and draws them with the chart's look:
// the shown curves and a legend of their names (no check boxes) right of the plot, time labels
// that never overlap, lines broken at gaps in the readings. Needs a QApplication (the
// offscreen platform will do), no window.
ReportPicture RenderReportPicture(const tcs::ChartSource& source,
                                  const std::vector<ReportChannel>& channels,
                                  QSize size = kReportPictureSize);

// Writes the picture as a 24-bit Windows bitmap whatever the name's extension; false when the
// file cannot be written.
bool SaveReportBitmap(const QImage& image, const QString& path);

}  // namespace tcs::ui
