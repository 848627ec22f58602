// The look shared by the curve chart and the report's picture of it.
#include "ui/curve_chart_look.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/chart_gaps.h"
#include "chart/chart_ticks.h"

namespace tcs::ui {

namespace {

const QColor kPanelBottom(0xEA, 0xEA, 0xEA);
const QColor kAxisLine(0x40, 0x40, 0x40);
const QColor kGridLine(0xA9, 0xA9, 0xA9);
const char kFontFamily[] = "Verdana";
// Free pixels between two time labels at least.
constexpr double kLabelGap = 16;

// Sixteen colours in series order; each further group of sixteen channels draws them with its
// own line style, so that no two of the 64 curves look alike.
const QColor kPalette[] = {
    QColor(0xE6, 0x19, 0x4B), QColor(0x3C, 0xB4, 0x4B), QColor(0x43, 0x63, 0xD8),
    QColor(0xF5, 0x82, 0x31), QColor(0x91, 0x1E, 0xB4), QColor(0x00, 0xA0, 0xC8),
    QColor(0xF0, 0x32, 0xE6), QColor(0x8C, 0xB4, 0x00), QColor(0x46, 0x99, 0x90),
    QColor(0x9A, 0x63, 0x24), QColor(0x80, 0x00, 0x00), QColor(0x80, 0x80, 0x00),
    QColor(0x00, 0x00, 0x75), QColor(0x00, 0x00, 0x00), QColor(0xD4, 0xA0, 0x17),
    QColor(0xFF, 0x69, 0xB4)};
constexpr int kPaletteSize = sizeof(kPalette) / sizeof(kPalette[0]);
const Qt::PenStyle kGroupStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine};

// Vertical gradient: #EAEAEA at the bottom, white at the top, stretched over what it fills.
QBrush PanelBrush() {
  QLinearGradient g(0, 0, 0, 1);
  g.setCoordinateMode(QGradient::ObjectMode);
  g.setColorAt(0, Qt::white);
  g.setColorAt(1, kPanelBottom);
  return QBrush(g);
}

}  // namespace

QPen ChannelPen(int index) {
  return QPen(kPalette[index % kPaletteSize], 2, kGroupStyles[(index / kPaletteSize) % 4]);
}

void SetUpChartLook(QCustomPlot* plot) {
  const QFont font(kFontFamily, 9);
  plot->setBackground(PanelBrush());
  plot->axisRect()->setBackground(PanelBrush());

  plot->xAxis->setTicker(QSharedPointer<TimeAxisTicker>::create(plot->xAxis));
  plot->yAxis->setLabel("温度（℃）");

  for (QCPAxis* axis : {plot->xAxis, plot->yAxis, plot->xAxis2, plot->yAxis2}) {
    axis->setBasePen(QPen(kAxisLine));
    axis->setTickPen(QPen(kGridLine));
    axis->setSubTickPen(QPen(kGridLine));
    axis->setTickLabelFont(font);
    axis->setLabelFont(font);
    axis->setTickLabelColor(Qt::black);
    axis->setLabelColor(Qt::black);
    axis->grid()->setPen(QPen(kGridLine, 1, Qt::DotLine));
    axis->grid()->setZeroLinePen(Qt::NoPen);
  }
  // Only the bottom and left axes carry scales; the other two close the frame.
  plot->xAxis2->setVisible(true);
  plot->yAxis2->setVisible(true);
  plot->xAxis2->setTicks(false);
  plot->yAxis2->setTicks(false);
  plot->xAxis2->setTickLabels(false);
  plot->yAxis2->setTickLabels(false);
  plot->xAxis2->grid()->setVisible(false);
  plot->yAxis2->grid()->setVisible(false);

  // Wide pens make Qt's stroker slow on long curves: draw them as plain polylines.
  plot->setPlottingHint(QCP::phFastPolylines, true);
  plot->setPlottingHint(QCP::phCacheLabels, true);
  plot->setNotAntialiasedElements(QCP::aeAll);

  // The chart's title "温度" exists but is not shown.
  auto* title = new QCPTextElement(plot, "温度", QFont(kFontFamily, 10));
  title->setVisible(false);

  QCPLegend* legend = plot->legend;
  legend->setVisible(false);  // until there are curves
  legend->setFont(font);
  legend->setBrush(QBrush(Qt::white));
  legend->setBorderPen(QPen(kAxisLine));
  legend->setRowSpacing(0);
  legend->setIconSize(24, 12);
  // The legend stands right of the plot, at the top, so that it never covers the curves; below
  // it an empty element takes the rest of the height.
  auto* side = new QCPLayoutGrid;
  plot->plotLayout()->addElement(0, 1, side);
  plot->plotLayout()->setColumnStretchFactor(1, 0.001);
  side->setMargins(QMargins(0, 8, 6, 6));
  side->addElement(0, 0, legend);
  side->addElement(1, 0, new QCPLayoutElement(plot));
  side->setRowStretchFactor(0, 0.001);
  side->setRowStretchFactor(1, 1);
  WrapLegend(plot, plot->height());
}

void WrapLegend(QCustomPlot* plot, int height) {
  QCPLegend* legend = plot->legend;
  const int entry_height =
      std::max(QFontMetrics(legend->font()).height(), legend->iconSize().height()) + 2 +
      legend->rowSpacing();
  const int rows = std::max(1, (height - 40) / std::max(1, entry_height));
  if (rows == legend->wrap()) return;
  legend->setWrap(rows);
  legend->setFillOrder(QCPLayoutGrid::foRowsFirst, true);
}

bool HasShownPoints(const QCustomPlot* plot) {
  for (int i = 0; i < plot->graphCount(); ++i) {
    const QCPGraph* g = plot->graph(i);
    if (g->visible() && !g->data()->isEmpty()) return true;
  }
  return false;
}

void FitAxesToCurves(QCustomPlot* plot) {
  if (!HasShownPoints(plot)) return;
  // The time axis from the first and last points; the values in one tight pass over the shown
  // curves (a day of readings on every tick), the axis's own way when they are all equal.
  plot->xAxis->rescale(true);
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  for (int i = 0; i < plot->graphCount(); ++i) {
    const QCPGraph* g = plot->graph(i);
    if (!g->visible() || g->valueAxis() != plot->yAxis) continue;
    const QCPGraphDataContainer& data = *g->data();
    const auto end = data.constEnd();
    for (auto it = data.constBegin(); it != end; ++it) {
      const double v = it->value;
      if (v < lo) lo = v;  // NaN (a break) compares false both ways
      if (v > hi) hi = v;
    }
  }
  if (lo <= hi && QCPRange::validRange(lo, hi)) {
    plot->yAxis->setRange(lo, hi);
  } else {
    plot->yAxis->rescale(true);
  }
  // A little room above and below the curves.
  const QCPRange y = plot->yAxis->range();
  const double pad = y.size() > 0 ? y.size() * 0.05 : 1.0;
  plot->yAxis->setRange(y.lower - pad, y.upper + pad);
}

void SetGraphPoints(QCPGraph* graph, const std::vector<tcs::ChartPoint>& points) {
  QVector<QCPGraphData> data(static_cast<qsizetype>(points.size()));
  for (size_t k = 0; k < points.size(); ++k) {
    data[static_cast<qsizetype>(k)] = QCPGraphData(points[k].x, points[k].y);
  }
  graph->data()->set(data, true);
}

void TimeAxisTicker::generate(const QCPRange& range, const QLocale&, QChar, int,
                              QVector<double>& ticks, QVector<double>* subTicks,
                              QVector<QString>* tickLabels) {
  ticks.clear();
  if (subTicks != nullptr) subTicks->clear();
  if (tickLabels != nullptr) tickLabels->clear();
  QCustomPlot* plot = axis_->parentPlot();
  if (plot == nullptr || !HasShownPoints(plot)) {
    axis_->setLabel(QString());
    return;
  }
  const QFontMetricsF metrics(axis_->tickLabelFont());
  double char_width = 0;
  for (QChar c : QStringLiteral("0123456789-:")) {
    char_width = std::max(char_width, metrics.horizontalAdvance(c));
  }
  const double pixels = axis_->axisRect() != nullptr ? axis_->axisRect()->width() : 0;
  const tcs::TimeTicks plan =
      tcs::PlanTimeTicks(range.lower, range.upper, pixels, char_width, kLabelGap);
  for (const tcs::TimeTick& t : plan.ticks) {
    ticks.push_back(t.x);
    if (tickLabels != nullptr) tickLabels->push_back(QString::fromStdString(t.label));
  }
  axis_->setLabel(QString::fromStdString(plan.common_date));
}

}  // namespace tcs::ui
