// The curve chart dbcht1: one line per channel from a point source, read between events.
#include "ui/curve_chart.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenu>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <limits>
#include <vector>

#include "ui/curve_chart_graph.h"
#include "ui/curve_chart_legend.h"

namespace tcs::ui {

namespace {

const QColor kPanelBottom(0xEA, 0xEA, 0xEA);
const QColor kAxisLine(0x40, 0x40, 0x40);
const QColor kGridLine(0xA9, 0xA9, 0xA9);
const char kFontFamily[] = "Verdana";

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

const QColor kHiddenLegendText(0xA0, 0xA0, 0xA0);

// A slice of reading keeps the window's thread for at most about this long.
constexpr int kSliceMs = 30;
constexpr int kRowsPerStep = 256;
// The user's zoom is read again at full detail once the wheel or the drag rests this long.
constexpr int kZoomRestMs = 250;
// More points copied than this in one go, and the chart is drawn in an event of its own.
constexpr size_t kPointsDrawnAtOnce = 20000;
// A curve within this many pixels of the mouse gets the tip.
constexpr double kTipDistance = 8;

// Vertical gradient: #EAEAEA at the bottom, white at the top, stretched over what it fills.
QBrush PanelBrush() {
  QLinearGradient g(0, 0, 0, 1);
  g.setCoordinateMode(QGradient::ObjectMode);
  g.setColorAt(0, Qt::white);
  g.setColorAt(1, kPanelBottom);
  return QBrush(g);
}

QPen ChannelPen(int index) {
  return QPen(kPalette[index % kPaletteSize], 2, kGroupStyles[(index / kPaletteSize) % 4]);
}

}  // namespace

CurveChart::CurveChart(QWidget* parent) : QCustomPlot(parent) {
  setObjectName("dbcht1");
  setAutoAddPlottableToLegend(false);
  SetUpLook();
  setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  setMouseTracking(true);

  slice_timer_ = new QTimer(this);
  slice_timer_->setInterval(0);
  connect(slice_timer_, &QTimer::timeout, this, &CurveChart::ReadSlice);
  zoom_timer_ = new QTimer(this);
  zoom_timer_->setSingleShot(true);
  zoom_timer_->setInterval(kZoomRestMs);
  connect(zoom_timer_, &QTimer::timeout, this, &CurveChart::ReadZoomedRange);

  connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
    if (rescaling_) return;
    user_zoomed_ = true;
    zoom_pending_ = true;
    zoom_timer_->start();
  });
  connect(yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
    if (!rescaling_) user_zoomed_ = true;
  });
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

  // Wide pens make Qt's stroker slow on long curves: draw them as plain polylines.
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
  legend->setIconSize(24, 12);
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

bool CurveChart::ShowSource(const tcs::ChartSource& source, int channel_count) {
  slice_timer_->stop();
  zoom_timer_->stop();
  zoom_pending_ = false;
  while (graphCount() > 0) removeGraph(graphCount() - 1);
  const int count = std::clamp(channel_count, 0, tcs::ChartData::kMaxChannels);
  for (int i = 0; i < count; ++i) {
    QCPGraph* graph = new CurveGraph(xAxis, yAxis);  // the chart owns it
    graph->setName(QString("CH%1").arg(i + 1));
    graph->setPen(ChannelPen(i));
    graph->setLineStyle(QCPGraph::lsLine);
    graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    // The curves are bucketed already, and CurveGraph draws each pixel column once.
    graph->setAdaptiveSampling(false);
    legend->addItem(new CheckLegendItem(legend, graph));
  }
  WrapLegend();
  legend->setFillOrder(QCPLayoutGrid::foRowsFirst, true);
  user_zoomed_ = false;
  data_.SetMaxBuckets(max_buckets_);
  const bool ok = data_.Start(source, count);
  if (!ok) {
    // The first unreadable channel keeps its (empty) graph; the later ones get none.
    const int keep = std::min(count, data_.ReadableChannels() + 1);
    while (graphCount() > keep) removeGraph(graphCount() - 1);
  }
  published_ = ~uint64_t{0};
  ReadSlice();
  if (Loading()) replot();  // the empty graphs until the points are read
  return ok;
}

void CurveChart::Refresh() {
  if (data_.Busy()) return;  // the reading in progress draws when it ends
  if (!data_.ReadNew()) return;
  ReadSlice();
}

void CurveChart::ReadSlice() {
  QElapsedTimer slice;
  slice.start();
  bool more = data_.Step(kRowsPerStep);
  while (more && !slice.hasExpired(kSliceMs)) more = data_.Step(kRowsPerStep);
  if (more) {
    if (!slice_timer_->isActive()) slice_timer_->start();
    return;
  }
  slice_timer_->stop();
  Publish();
}

void CurveChart::Publish() {
  if (data_.Generation() == published_) return;
  published_ = data_.Generation();
  std::vector<tcs::ChartPoint> points;
  QVector<QCPGraphData> graph_data;
  const int n = std::min(graphCount(), data_.ReadableChannels());
  size_t copied = 0;
  for (int i = 0; i < n; ++i) {
    // Mostly only the last bucket changed: the graph keeps what is before it.
    const double from = data_.TakeChangedFrom(i + 1);
    if (from >= tcs::CurveBuckets::kUnchanged) continue;
    const bool whole = from <= tcs::CurveBuckets::kAllChanged;
    points.clear();
    if (whole) {
      data_.PointsOf(i + 1, &points);
    } else {
      data_.Curve(i + 1).AppendPoints(&points, from, 1e300);
    }
    copied += points.size();
    graph_data.resize(static_cast<qsizetype>(points.size()));
    for (size_t k = 0; k < points.size(); ++k) {
      graph_data[static_cast<qsizetype>(k)] = QCPGraphData(points[k].x, points[k].y);
    }
    if (whole) {
      graph(i)->data()->set(graph_data, true);
    } else {
      graph(i)->data()->remove(from, 1e300);
      graph(i)->data()->add(graph_data, true);
    }
  }
  if (!user_zoomed_) Rescale();
  // After a copy of whole curves the drawing waits for the next turn of the event loop, so
  // that the two never keep the window's thread together.
  replot(copied > kPointsDrawnAtOnce ? QCustomPlot::rpQueuedReplot : QCustomPlot::rpRefreshHint);
}

void CurveChart::ReadZoomedRange() {
  zoom_pending_ = false;
  if (!user_zoomed_ || data_.ReadableChannels() == 0) return;
  const QCPRange range = xAxis->range();
  double first = 1e300, last = -1e300;
  for (int c = 1; c <= data_.ReadableChannels(); ++c) {
    if (data_.Curve(c).Empty()) continue;
    first = std::min(first, data_.Curve(c).FirstX());
    last = std::max(last, data_.Curve(c).LastX());
  }
  // Every point is drawn already when the curves hold single seconds, and a view that shows
  // everything needs no second reading.
  const bool whole = range.lower <= first && range.upper >= last;
  if (data_.WidestBucket() <= 1.0 || whole || first > last) {
    if (data_.HasDetail()) {
      data_.ClearDetail();
      Publish();
    }
    return;
  }
  data_.StartDetail(range.lower, range.upper);
  ReadSlice();
}

bool CurveChart::WaitForLoad(int max_ms) {
  QElapsedTimer waited;
  waited.start();
  while (Loading() && !waited.hasExpired(max_ms)) {
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  QCoreApplication::processEvents();  // a drawing queued by the last reading
  return !Loading();
}

void CurveChart::ResetView() {
  user_zoomed_ = false;
  zoom_timer_->stop();
  zoom_pending_ = false;
  if (data_.HasDetail()) {
    data_.ClearDetail();
    if (!data_.Busy()) Publish();
  }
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
    // The time axis from the first and last points; the values in one tight pass over the
    // shown curves (a day of readings on every tick), the axis's own way when they are all
    // equal.
    xAxis->rescale(true);
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < graphCount(); ++i) {
      const QCPGraph* g = graph(i);
      if (!g->visible() || g->valueAxis() != yAxis) continue;
      const QCPGraphDataContainer& data = *g->data();
      const auto end = data.constEnd();
      for (auto it = data.constBegin(); it != end; ++it) {
        const double v = it->value;
        if (v < lo) lo = v;  // NaN compares false both ways
        if (v > hi) hi = v;
      }
    }
    if (lo <= hi && QCPRange::validRange(lo, hi)) {
      yAxis->setRange(lo, hi);
    } else {
      yAxis->rescale(true);
    }
    // A little room above and below the curves.
    const QCPRange y = yAxis->range();
    const double pad = y.size() > 0 ? y.size() * 0.05 : 1.0;
    yAxis->setRange(y.lower - pad, y.upper + pad);
  }
  rescaling_ = false;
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

QString CurveChart::TipAt(const QPoint& pos) const {
  if (!axisRect()->rect().contains(pos)) return QString();
  QCPGraph* nearest = nullptr;
  double best = kTipDistance;
  for (int i = 0; i < graphCount(); ++i) {
    QCPGraph* g = graph(i);
    if (!g->visible() || g->data()->isEmpty()) continue;
    const double d = g->selectTest(pos, false);
    if (d >= 0 && d < best) {
      best = d;
      nearest = g;
    }
  }
  if (nearest == nullptr) return QString();
  // The point of that curve nearest to the mouse on the screen.
  const auto data = nearest->data();
  const double key = xAxis->pixelToCoord(pos.x());
  const int at = static_cast<int>(data->findBegin(key, false) - data->constBegin());
  const QCPGraphData* closest = nullptr;
  double closest_d = 1e300;
  for (int i = std::max(0, at - 1); i <= std::min(data->size() - 1, at + 1); ++i) {
    const QCPGraphData& c = *(data->constBegin() + i);
    const double dx = xAxis->coordToPixel(c.key) - pos.x();
    const double dy = yAxis->coordToPixel(c.value) - pos.y();
    const double d = dx * dx + dy * dy;
    if (d < closest_d) {
      closest_d = d;
      closest = &c;
    }
  }
  if (closest == nullptr) return QString();
  return QString("%1\n%2\n%3")
      .arg(nearest->name(),
           QDateTime::fromSecsSinceEpoch(static_cast<qint64>(closest->key))
               .toString("yyyy-MM-dd HH:mm:ss"),
           QString::number(closest->value));
}

void CurveChart::mouseMoveEvent(QMouseEvent* event) {
  QCustomPlot::mouseMoveEvent(event);
  if (event->buttons() != Qt::NoButton) {
    QToolTip::hideText();
    return;
  }
  const QString tip = TipAt(event->pos());
  if (tip.isEmpty()) {
    QToolTip::hideText();
  } else {
    QToolTip::showText(event->globalPosition().toPoint(), tip, this);
  }
}

}  // namespace tcs::ui
