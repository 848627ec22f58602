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
#include <cmath>
#include <limits>
#include <vector>

#include "ui/curve_chart_graph.h"
#include "ui/curve_chart_legend.h"
#include "ui/curve_chart_look.h"

namespace tcs::ui {

namespace {

const QColor kHiddenLegendText(0xA0, 0xA0, 0xA0);

// A slice of reading keeps the window's thread for at most about this long.
constexpr int kSliceMs = 30;
constexpr int kRowsPerStep = 256;
// The user's zoom is read again at full detail once the wheel or the drag rests this long.
constexpr int kZoomRestMs = 250;
// More points copied than this in one go, and the chart is drawn in an event of its own.
constexpr size_t kPointsDrawnAtOnce = 20000;
// The legend takes at most this share of the chart's width; longer names are cut with "…"
// (the whole name is the entry's tip).
constexpr double kMaxLegendShare = 0.45;
// Left and right of the legend (its place in the layout, SetUpChartLook).
constexpr int kLegendSideMargins = 6;
// A curve within this many pixels of the mouse gets the tip; its points within this many
// pixels' time of the mouse are candidates for it.
constexpr double kTipDistance = 8;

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
    UpdateMarks();
  });
  connect(yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
    if (rescaling_) return;
    user_zoomed_ = true;
    UpdateMarks();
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

// Without a database the reading fails (logged), as a query on a missing table would.
bool CurveChart::RebuildSeries(int channel_count) {
  tcs::ChartSource source;
  if (db_ != nullptr) source = tcs::ChartSource::Live(*db_, live_interval_);
  source.growing = true;
  return ShowSource(source, channel_count);
}

bool CurveChart::ShowHistory(int channel_count, const std::string& start, const std::string& end) {
  tcs::ChartSource source;
  if (db_ != nullptr) source = tcs::ChartSource::History(*db_, start, end);
  source.table = tcs::ChartSource::kHistoryTable;
  return ShowSource(source, channel_count);
}

void CurveChart::SetUpLook() {
  SetUpChartLook(this);
  zoom_mark_ = new QCPItemText(this);
  zoom_mark_->setClipToAxisRect(false);
  zoom_mark_->position->setType(QCPItemPosition::ptAxisRectRatio);
  zoom_mark_->position->setCoords(1, 0);
  zoom_mark_->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
  zoom_mark_->setText("已缩放 (双击或右键\"自动缩放\"恢复)");
  zoom_mark_->setFont(QFont("Verdana", 9));
  zoom_mark_->setColor(QColor(0xC0, 0x00, 0x00));
  zoom_mark_->setBrush(QBrush(QColor(0xFF, 0xFF, 0xE0)));
  zoom_mark_->setPen(QPen(QColor(0xC0, 0x00, 0x00)));
  zoom_mark_->setPadding(QMargins(4, 2, 4, 2));
  zoom_mark_->setVisible(false);
  no_history_mark_ = new QCPItemText(this);
  no_history_mark_->position->setType(QCPItemPosition::ptAxisRectRatio);
  no_history_mark_->position->setCoords(0.5, 0.5);
  no_history_mark_->setPositionAlignment(Qt::AlignCenter);
  no_history_mark_->setText("所选时间范围内没有历史记录");
  no_history_mark_->setFont(QFont("Verdana", 12));
  no_history_mark_->setColor(QColor(0x40, 0x40, 0x40));
  no_history_mark_->setVisible(false);
}

void CurveChart::WrapLegend() {
  tcs::ui::WrapLegend(this, height());
  FitLegendNames();
}

void CurveChart::FitLegendNames() {
  const int items = legend->itemCount();
  if (items == 0) return;
  const int rows = std::max(1, legend->wrap());
  const int columns = (items + rows - 1) / rows;
  // The legend's frame and the room left and right of it.
  const QMargins inside = legend->margins();
  const int frame = inside.left() + inside.right() + kLegendSideMargins +
                    legend->columnSpacing() * (columns - 1);
  const int per_column = (static_cast<int>(width() * kMaxLegendShare) - frame) / columns;
  // However narrow the chart, a name keeps its channel number.
  const int least = QFontMetrics(legend->font()).horizontalAdvance(QStringLiteral("CH64…"));
  for (int i = 0; i < items; ++i) {
    auto* item = qobject_cast<CheckLegendItem*>(legend->item(i));
    if (item == nullptr) continue;
    item->SetNameRoom(std::max(least, per_column - item->WidthBesideName()));
  }
}

void CurveChart::resizeEvent(QResizeEvent* event) {
  WrapLegend();
  QCustomPlot::resizeEvent(event);
  // The time labels are chosen for the plot's new width at the next drawing.
  replot(QCustomPlot::rpQueuedReplot);
}

bool CurveChart::ShowsHistory() const {
  return data_.Source().table == tcs::ChartSource::kHistoryTable;
}

void CurveChart::UpdateMarks() {
  legend->setVisible(legend->itemCount() > 0);
  zoom_mark_->setVisible(user_zoomed_ && HasShownPoints(this));
  // Not while reading, nor after a failed query (logged), nor without channels. The value
  // axis then has no values to give: its numbers would be those of the chart before.
  const bool no_history = ShowsHistory() && data_.ChannelCount() > 0 && !data_.Busy() &&
                          data_.Error().empty() && data_.Empty();
  no_history_mark_->setVisible(no_history);
  yAxis->setTickLabels(!no_history);
}

double CurveChart::NewestX() const {
  double newest = -1e300;
  for (int c = 1; c <= data_.ReadableChannels(); ++c) {
    if (!data_.Curve(c).Empty()) newest = std::max(newest, data_.Curve(c).LastX());
  }
  return newest;
}

void CurveChart::Clear() {
  slice_timer_->stop();
  zoom_timer_->stop();
  zoom_pending_ = false;
  while (graphCount() > 0) removeGraph(graphCount() - 1);
  data_.Reset();
  user_zoomed_ = false;
  have_newest_ = false;
  published_ = data_.Generation();
  rescaling_ = true;
  xAxis->setRange(0, 1);
  yAxis->setRange(0, 1);
  rescaling_ = false;
  UpdateMarks();
  replot();
}

void CurveChart::HistoryDeleted() {
  if (ShowsHistory()) Clear();
}

bool CurveChart::ChannelShown(int channel) const {
  if (channel < 1 || channel > graphCount()) return ChannelInTable(channel);
  return graph(channel - 1)->visible();
}

bool CurveChart::ChannelInTable(int channel) const {
  return channel < 1 || channel > in_table_.size() || in_table_[channel - 1];
}

void CurveChart::SetChannelsInTable(const QVector<bool>& shown) {
  if (shown == in_table_) return;
  in_table_ = shown;
  if (graphCount() == 0) return;
  RebuildLegend();
  if (!user_zoomed_) Rescale();
  UpdateMarks();
  replot();
}

void CurveChart::RebuildLegend() {
  std::vector<bool> listed(static_cast<size_t>(graphCount()), false);
  for (int i = 0; i < legend->itemCount(); ++i) {
    auto* item = qobject_cast<QCPPlottableLegendItem*>(legend->item(i));
    if (item == nullptr) continue;
    for (int g = 0; g < graphCount(); ++g) {
      if (graph(g) == item->plottable()) listed[static_cast<size_t>(g)] = true;
    }
  }
  legend->clearItems();
  for (int i = 0; i < graphCount(); ++i) {
    QCPGraph* g = graph(i);
    if (!ChannelInTable(i + 1)) {
      g->setVisible(false);
      continue;
    }
    // A curve that had no entry was left out by the table until now: it is shown again.
    if (!listed[static_cast<size_t>(i)]) g->setVisible(true);
    auto* item = new CheckLegendItem(legend, g);
    item->setTextColor(g->visible() ? QColor(Qt::black) : kHiddenLegendText);
    legend->addItem(item);
  }
  WrapLegend();
  legend->setFillOrder(QCPLayoutGrid::foRowsFirst, true);
}

void CurveChart::ShowAllCurves(bool show) {
  for (int i = 0; i < legend->itemCount(); ++i) {
    auto* item = qobject_cast<QCPPlottableLegendItem*>(legend->item(i));
    if (item == nullptr) continue;
    item->plottable()->setVisible(show);
    item->setTextColor(show ? QColor(Qt::black) : kHiddenLegendText);
  }
  if (!user_zoomed_) Rescale();
  UpdateMarks();
  replot();
}

QString CurveChart::ChannelName(int index) const {
  if (index >= 0 && index < names_.size() && !names_[index].isEmpty()) return names_[index];
  return QString("CH%1").arg(index + 1);
}

void CurveChart::SetChannelNames(const QStringList& names) {
  if (names == names_) return;
  names_ = names;
  for (int i = 0; i < graphCount(); ++i) graph(i)->setName(ChannelName(i));
  if (graphCount() > 0) {
    WrapLegend();
    replot();
  }
}

bool CurveChart::ShowSource(const tcs::ChartSource& source, int channel_count) {
  slice_timer_->stop();
  zoom_timer_->stop();
  zoom_pending_ = false;
  while (graphCount() > 0) removeGraph(graphCount() - 1);
  const int count = std::clamp(channel_count, 0, tcs::ChartData::kMaxChannels);
  for (int i = 0; i < count; ++i) {
    QCPGraph* graph = new CurveGraph(xAxis, yAxis);  // the chart owns it
    graph->setName(ChannelName(i));
    graph->setPen(ChannelPen(i));
    graph->setLineStyle(QCPGraph::lsLine);
    graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    // The curves are bucketed already, and CurveGraph draws each pixel column once.
    graph->setAdaptiveSampling(false);
  }
  legend->clearItems();  // the new curves are all shown, unless the table leaves them out
  RebuildLegend();
  user_zoomed_ = false;
  have_newest_ = false;
  data_.SetMaxBuckets(max_buckets_);
  const bool ok = data_.Start(source, count);
  if (!ok) {
    // The first unreadable channel keeps its (empty) graph; the later ones get none.
    const int keep = std::min(count, data_.ReadableChannels() + 1);
    while (graphCount() > keep) removeGraph(graphCount() - 1);
  }
  published_ = ~uint64_t{0};
  UpdateMarks();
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
  const double gap = data_.Gap();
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
      graph(i)->data()->remove(from, 1e300);
      // The last point kept, so that a gap before the new ones breaks the line there too.
      const auto kept = graph(i)->data();
      if (!kept->isEmpty()) {
        const QCPGraphData& last = *(kept->constEnd() - 1);
        if (!std::isnan(last.value)) points.push_back({last.key, last.value});
      }
      data_.Curve(i + 1).AppendPoints(&points, from, 1e300, gap);
      if (!points.empty() && points.front().x < from) points.erase(points.begin());
    }
    copied += points.size();
    graph_data.resize(static_cast<qsizetype>(points.size()));
    for (size_t k = 0; k < points.size(); ++k) {
      graph_data[static_cast<qsizetype>(k)] = QCPGraphData(points[k].x, points[k].y);
    }
    if (whole) {
      graph(i)->data()->set(graph_data, true);
    } else {
      graph(i)->data()->add(graph_data, true);
    }
  }
  const double newest = NewestX();
  if (!user_zoomed_) {
    Rescale();
  } else {
    FollowNewest(newest);
  }
  if (newest > -1e300) {
    newest_x_ = newest;
    have_newest_ = true;
  }
  UpdateMarks();
  // After a copy of whole curves the drawing waits for the next turn of the event loop, so
  // that the two never keep the window's thread together.
  replot(copied > kPointsDrawnAtOnce ? QCustomPlot::rpQueuedReplot : QCustomPlot::rpRefreshHint);
}

void CurveChart::FollowNewest(double newest) {
  if (!have_newest_ || !(newest > newest_x_)) return;
  const QCPRange range = xAxis->range();
  // The right edge showed the newest reading (to within a pixel, or lay beyond it): it moves
  // on with the readings, the width kept. A view of the past stays where it is.
  const double pixel = range.size() / std::max(1, axisRect()->width());
  if (range.upper < newest_x_ - pixel) return;
  const double shift = newest - newest_x_;
  xAxis->setRange(range.lower + shift, range.upper + shift);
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
  if (data_.DetailCovers(range.lower, range.upper)) return;  // a followed view, still read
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
  UpdateMarks();
  replot();
}

void CurveChart::Rescale() {
  rescaling_ = true;
  FitAxesToCurves(this);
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
  UpdateMarks();
  replot();
}

void CurveChart::ShowContextMenu(const QPoint& pos) {
  QMenu menu(this);
  menu.addAction("自动缩放", this, &CurveChart::ResetView);
  menu.addSeparator();
  menu.addAction("全部显示", this, [this] { ShowAllCurves(true); });
  menu.addAction("全部隐藏", this, [this] { ShowAllCurves(false); });
  menu.exec(mapToGlobal(pos));
}

QString CurveChart::TipAt(const QPoint& pos) const {
  if (legend->visible() && legend->outerRect().contains(pos)) {
    for (int i = 0; i < legend->itemCount(); ++i) {
      auto* item = qobject_cast<CheckLegendItem*>(legend->item(i));
      // The entry under the mouse first: whether a name is cut is worked out from its text.
      if (item != nullptr && item->outerRect().contains(pos) && item->NameCut()) {
        return item->plottable()->name();
      }
    }
    return QString();
  }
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
  // Of that curve's points within a few pixels' time of the mouse, the one nearest to the
  // mouse on the screen: a bucket keeps its first, lowest, highest and last reading, and the
  // one the mouse rests on may be any of them.
  const auto data = nearest->data();
  const double k1 = xAxis->pixelToCoord(pos.x() - kTipDistance);
  const double k2 = xAxis->pixelToCoord(pos.x() + kTipDistance);
  const QCPGraphData* closest = nullptr;
  double closest_d = 1e300;
  const auto end = data->findEnd(std::max(k1, k2), false);
  for (auto it = data->findBegin(std::min(k1, k2), false); it != end; ++it) {
    if (std::isnan(it->value)) continue;  // a break
    const double dx = xAxis->coordToPixel(it->key) - pos.x();
    const double dy = yAxis->coordToPixel(it->value) - pos.y();
    const double d = dx * dx + dy * dy;
    if (d < closest_d) {
      closest_d = d;
      closest = &*it;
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
