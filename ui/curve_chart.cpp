// The curve chart dbcht1: one line per channel of the running test, read from newdata.
#include "ui/curve_chart.h"

#include <QMenu>
#include <algorithm>
#include <string>
#include <vector>

#include "live/chart_feed.h"

namespace tcs::ui {

namespace {

const QColor kPanelBottom(0xEA, 0xEA, 0xEA);
const QColor kAxisLine(0x40, 0x40, 0x40);
const QColor kGridLine(0xA9, 0xA9, 0xA9);
const char kFontFamily[] = "Verdana";

// Series colours in series order, repeated after the sixteenth.
const QColor kPalette[] = {
    QColor(0xE6, 0x19, 0x4B), QColor(0x3C, 0xB4, 0x4B), QColor(0x43, 0x63, 0xD8),
    QColor(0xF5, 0x82, 0x31), QColor(0x91, 0x1E, 0xB4), QColor(0x00, 0xA0, 0xC8),
    QColor(0xF0, 0x32, 0xE6), QColor(0x8C, 0xB4, 0x00), QColor(0x46, 0x99, 0x90),
    QColor(0x9A, 0x63, 0x24), QColor(0x80, 0x00, 0x00), QColor(0x80, 0x80, 0x00),
    QColor(0x00, 0x00, 0x75), QColor(0x00, 0x00, 0x00), QColor(0xD4, 0xA0, 0x17),
    QColor(0xFF, 0x69, 0xB4)};
constexpr int kMaxChannels = 64;
constexpr int kPaletteSize = sizeof(kPalette) / sizeof(kPalette[0]);

const QColor kHiddenLegendText(0xA0, 0xA0, 0xA0);

// Vertical gradient: #EAEAEA at the bottom, white at the top, stretched over what it fills.
QBrush PanelBrush() {
  QLinearGradient g(0, 0, 0, 1);
  g.setCoordinateMode(QGradient::ObjectMode);
  g.setColorAt(0, Qt::white);
  g.setColorAt(1, kPanelBottom);
  return QBrush(g);
}

}  // namespace

// The incremental reader of newdata for the graphs that exist.
struct CurveChart::Source {
  tcs::ChartFeed feed;
};

namespace {

void ToVectors(const std::vector<tcs::ChartPoint>& points, QVector<double>* keys,
               QVector<double>* values) {
  keys->reserve(static_cast<qsizetype>(points.size()));
  values->reserve(static_cast<qsizetype>(points.size()));
  for (const tcs::ChartPoint& p : points) {
    keys->push_back(p.x);
    values->push_back(p.y);
  }
}

}  // namespace

CurveChart::CurveChart(QWidget* parent) : QCustomPlot(parent), source_(new Source) {
  setObjectName("dbcht1");
  SetUpLook();
  setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);

  auto user_changed_range = [this] {
    if (!rescaling_) user_zoomed_ = true;
  };
  connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, user_changed_range);
  connect(yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, user_changed_range);
  connect(this, &QCustomPlot::legendClick, this,
          [this](QCPLegend*, QCPAbstractLegendItem* item, QMouseEvent* event) {
            if (event->button() == Qt::LeftButton) ToggleLegendItem(item);
          });
  connect(this, &QCustomPlot::mouseDoubleClick, this, [this](QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) ResetView();
  });
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, &CurveChart::ShowContextMenu);
}

CurveChart::~CurveChart() = default;

void CurveChart::SetUpLook() {
  const QFont font(kFontFamily, 9);
  setBackground(PanelBrush());
  axisRect()->setBackground(PanelBrush());

  auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
  ticker->setDateTimeFormat("yyyy-MM-dd\nhh:mm:ss");
  xAxis->setTicker(ticker);
  yAxis->setLabel("温度（℃）");

  for (QCPAxis* axis : {xAxis, yAxis, xAxis2, yAxis2}) {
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
  xAxis2->setVisible(true);
  yAxis2->setVisible(true);
  xAxis2->setTicks(false);
  yAxis2->setTicks(false);
  xAxis2->setTickLabels(false);
  yAxis2->setTickLabels(false);
  xAxis2->grid()->setVisible(false);
  yAxis2->grid()->setVisible(false);

  // Wide pens make Qt's stroker slow on long curves: draw them as plain polylines. A test of 64
  // curves redraws every second while the curve page is on screen.
  setPlottingHint(QCP::phFastPolylines, true);
  setPlottingHint(QCP::phCacheLabels, true);
  setNotAntialiasedElements(QCP::aeAll);

  // The chart's title "温度" exists but is not shown.
  auto* title = new QCPTextElement(this, "温度", QFont(kFontFamily, 10));
  title->setVisible(false);

  legend->setVisible(true);
  legend->setFont(font);
  legend->setBrush(QBrush(Qt::white));
  legend->setBorderPen(QPen(kAxisLine));
  legend->setRowSpacing(0);
  // The legend stands right of the plot, at the top, so that it never covers the curves; below it
  // an empty element takes the rest of the height.
  auto* side = new QCPLayoutGrid;
  plotLayout()->addElement(0, 1, side);
  plotLayout()->setColumnStretchFactor(1, 0.001);
  side->setMargins(QMargins(0, 8, 6, 6));
  side->addElement(0, 0, legend);
  side->addElement(1, 0, new QCPLayoutElement(this));
  side->setRowStretchFactor(0, 0.001);
  side->setRowStretchFactor(1, 1);
  WrapLegend();
}

void CurveChart::WrapLegend() {
  // As many entries in a column as the height holds; further entries start a new column.
  const int entry_height = QFontMetrics(legend->font()).height() + 2;
  const int rows = std::max(1, (height() - 40) / std::max(1, entry_height));
  if (rows == legend->wrap()) return;
  legend->setWrap(rows);
  legend->setFillOrder(QCPLayoutGrid::foRowsFirst, true);
}

void CurveChart::resizeEvent(QResizeEvent* event) {
  WrapLegend();
  QCustomPlot::resizeEvent(event);
}

bool CurveChart::RebuildSeries(int channel_count) {
  while (graphCount() > 0) removeGraph(graphCount() - 1);
  const int count = std::clamp(channel_count, 0, kMaxChannels);
  for (int i = 0; i < count; ++i) {
    QCPGraph* graph = addGraph(xAxis, yAxis);
    graph->setName(QString("CH%1").arg(i + 1));
    graph->setPen(QPen(kPalette[i % kPaletteSize], 2));
    graph->setLineStyle(QCPGraph::lsLine);
    graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    graph->setAdaptiveSampling(true);
  }
  WrapLegend();
  legend->setFillOrder(QCPLayoutGrid::foRowsFirst, true);
  user_zoomed_ = false;
  // Normally one read of every channel at once; only when that fails is each channel read on
  // its own, to find the first whose query fails.
  source_->feed.Reset(count);
  bool ok = ReadNewPoints();
  if (!ok) {
    int good = 0;
    for (; good < count; ++good) {
      std::vector<tcs::ChartPoint> points;
      if (!tcs::ReadAllPoints(good + 1, &points)) break;
      QVector<double> keys;
      QVector<double> values;
      ToVectors(points, &keys, &values);
      graph(good)->setData(keys, values, false);
    }
    ok = good == count;
    // The failing channel keeps its (empty) graph; the later ones get none. The refresh goes on
    // with the channels that could be read.
    while (graphCount() > good + 1) removeGraph(graphCount() - 1);
    source_->feed.Reset(good);
    if (ok) ok = ReadNewPoints();
  }
  Rescale();
  replot();
  return ok;
}

void CurveChart::Refresh() {
  if (!ReadNewPoints()) return;
  if (!changed_) return;
  if (!user_zoomed_) Rescale();
  replot();
}

bool CurveChart::ReadNewPoints() {
  changed_ = false;
  tcs::ChartFeed::Update update;
  if (!source_->feed.Tick(&update)) return false;
  if (update.rebuild) {
    ClearAllData();
    changed_ = true;
  }
  for (size_t n = 0; n < update.points.size(); ++n) {
    if (update.points[n].empty()) continue;
    QVector<double> keys;
    QVector<double> values;
    ToVectors(update.points[n], &keys, &values);
    AppendPoints(static_cast<int>(n) + 1, keys, values);
    changed_ = true;
  }
  return true;
}

void CurveChart::ResetView() {
  user_zoomed_ = false;
  Rescale();
  replot();
}

void CurveChart::Rescale() {
  rescaling_ = true;
  bool any = false;
  for (int i = 0; i < graphCount(); ++i) {
    if (graph(i)->visible() && !graph(i)->data()->isEmpty()) any = true;
  }
  if (any) {
    rescaleAxes(true);
    // A little room above and below the curves.
    const QCPRange y = yAxis->range();
    const double pad = y.size() > 0 ? y.size() * 0.05 : 1.0;
    yAxis->setRange(y.lower - pad, y.upper + pad);
  }
  rescaling_ = false;
}

void CurveChart::ClearAllData() {
  for (int i = 0; i < graphCount(); ++i) graph(i)->data()->clear();
}

void CurveChart::AppendPoints(int channel, const QVector<double>& keys,
                              const QVector<double>& values) {
  if (channel < 1 || channel > graphCount()) return;
  // Time stamps normally rise; should the clock have been set back, the graph sorts them.
  graph(channel - 1)->addData(keys, values, false);
}

void CurveChart::ToggleLegendItem(QCPAbstractLegendItem* item) {
  auto* pitem = qobject_cast<QCPPlottableLegendItem*>(item);
  if (pitem == nullptr) return;
  QCPAbstractPlottable* plottable = pitem->plottable();
  const bool show = !plottable->visible();
  plottable->setVisible(show);
  pitem->setTextColor(show ? QColor(Qt::black) : kHiddenLegendText);
  if (!user_zoomed_) Rescale();
  replot();
}

void CurveChart::ShowContextMenu(const QPoint& pos) {
  QMenu menu(this);
  menu.addAction("自动缩放", this, &CurveChart::ResetView);
  menu.exec(mapToGlobal(pos));
}

}  // namespace tcs::ui
