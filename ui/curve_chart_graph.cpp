// A curve of the chart drawn as column spans and 1-pixel lines.
#include "ui/curve_chart_graph.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace tcs::ui {

namespace {

// Position within the pattern at x: the index of the dash or gap and what is left of it.
void PhaseAt(const std::vector<double>& pattern, double period, double x, size_t* index,
             double* left) {
  double p = std::fmod(x, period);
  if (p < 0) p += period;
  size_t i = 0;
  while (i + 1 < pattern.size() && p >= pattern[i]) p -= pattern[i++];
  *index = i;
  *left = pattern[i] - p;
}

bool IsNumber(const QPointF& p) { return !std::isnan(p.x()) && !std::isnan(p.y()); }

}  // namespace

CurveGraph::CurveGraph(QCPAxis* key_axis, QCPAxis* value_axis) : QCPGraph(key_axis, value_axis) {}

std::vector<double> CurveGraph::PatternOf(Qt::PenStyle style) {
  switch (style) {
    case Qt::DashLine:
      return {10, 5};
    case Qt::DotLine:
      return {3, 4};
    case Qt::DashDotLine:
      return {10, 4, 3, 4};
    default:
      return {};
  }
}

namespace {

// Builds the strokes of a polyline fed one point at a time.
class StrokeBuilder {
 public:
  StrokeBuilder(const std::vector<double>& pattern, CurveGraph::Strokes* out)
      : pattern_(pattern), out_(out) {
    for (double d : pattern_) period_ += d;
  }

  void Add(const QPointF& p) {
    if (!IsNumber(p)) {  // a gap in the curve
      EndColumn();
      EndRun();
      have_prev_ = false;
      return;
    }
    if (run_ == 0) run_first_ = p;
    if (run_ < 2) ++run_;
    const double column = std::floor(p.x());
    if (open_ && column == column_) {
      lo_ = std::min(lo_, p.y());
      hi_ = std::max(hi_, p.y());
      last_ = p;
      ++count_;
      return;
    }
    EndColumn();
    open_ = true;
    column_ = column;
    first_ = last_ = p;
    lo_ = hi_ = p.y();
    count_ = 1;
  }

  void Finish() {
    EndColumn();
    EndRun();
  }

 private:
  // A run of points between breaks that is a single point has no line: it gets a dot.
  void EndRun() {
    if (run_ == 1) out_->dots.push_back(run_first_);
    run_ = 0;
  }

  bool OnAt(double x) const {
    if (period_ <= 0) return true;
    size_t i;
    double left;
    PhaseAt(pattern_, period_, x, &i, &left);
    return i % 2 == 0;
  }

  // The parts of a line between two points that the pattern leaves on, cut along x.
  void AddLine(QPointF a, QPointF b) {
    if (b.x() < a.x()) std::swap(a, b);
    const double dx = b.x() - a.x();
    if (period_ <= 0 || dx < 1e-9) {
      if (OnAt(a.x())) out_->lines.emplace_back(a, b);
      return;
    }
    double x = a.x();
    while (x < b.x()) {
      size_t i;
      double left;
      PhaseAt(pattern_, period_, x, &i, &left);
      const double end = std::min(b.x(), x + std::max(left, 1e-6));
      if (i % 2 == 0) {
        const double f0 = (x - a.x()) / dx, f1 = (end - a.x()) / dx;
        out_->lines.emplace_back(QPointF(x, a.y() + (b.y() - a.y()) * f0),
                                 QPointF(end, a.y() + (b.y() - a.y()) * f1));
      }
      x = end;
    }
  }

  void EndColumn() {
    if (!open_) return;
    open_ = false;
    if (have_prev_ && std::floor(prev_last_.x()) == column_ - 1) {
      // Next to the column before: the way from its last point is part of this column's span.
      const double lo = std::min(lo_, prev_last_.y()), hi = std::max(hi_, prev_last_.y());
      if (OnAt(column_ + 0.5)) out_->spans.emplace_back(column_, lo, 1.0, hi - lo);
    } else {
      if (have_prev_) AddLine(prev_last_, first_);
      if (count_ > 1 && OnAt(column_ + 0.5)) out_->spans.emplace_back(column_, lo_, 1.0, hi_ - lo_);
    }
    prev_last_ = last_;
    have_prev_ = true;
  }

  const std::vector<double>& pattern_;
  double period_ = 0;
  CurveGraph::Strokes* out_;
  bool open_ = false;
  double column_ = 0;
  QPointF first_, last_;
  double lo_ = 0, hi_ = 0;
  int count_ = 0;
  bool have_prev_ = false;
  QPointF prev_last_;
  int run_ = 0;  // points since the last break, counted up to 2
  QPointF run_first_;
};

}  // namespace

CurveGraph::Strokes CurveGraph::Split(const QVector<QPointF>& line,
                                      const std::vector<double>& pattern) {
  Strokes out;
  StrokeBuilder builder(pattern, &out);
  for (const QPointF& p : line) builder.Add(p);
  builder.Finish();
  return out;
}

bool CurveGraph::Direct() const {
  const QCPAxis* key = mKeyAxis.data();
  const QCPAxis* value = mValueAxis.data();
  return key != nullptr && value != nullptr && key->orientation() == Qt::Horizontal &&
         key->scaleType() == QCPAxis::stLinear && value->scaleType() == QCPAxis::stLinear &&
         mLineStyle == lsLine && mScatterStyle.shape() == QCPScatterStyle::ssNone &&
         brush().style() == Qt::NoBrush && mPen.widthF() >= 1.5 && mPen.style() != Qt::NoPen &&
         !mDataContainer->isEmpty();
}

bool CurveGraph::Shareable() const {
  if (!Direct() || mPen.color().alpha() != 255 || mParentPlot == nullptr) return false;
  // As applyDefaultAntialiasingHint decides it.
  if (mParentPlot->notAntialiasedElements().testFlag(QCP::aePlottables)) return true;
  return !mParentPlot->antialiasedElements().testFlag(QCP::aePlottables) && !mAntialiased;
}

namespace {

// A raster picture at one device pixel per unit, drawn plainly and clipped to one rectangle.
bool PlainRaster(QCPPainter* painter) {
  const QPaintDevice* device = painter->device();
  return !painter->modes().testFlag(QCPPainter::pmVectorized) && device != nullptr &&
         painter->paintEngine() != nullptr &&
         painter->paintEngine()->type() == QPaintEngine::Raster &&
         (device->devType() == QInternal::Pixmap || device->devType() == QInternal::Image) &&
         device->devicePixelRatioF() == 1.0 && painter->worldTransform().isIdentity() &&
         painter->compositionMode() == QPainter::CompositionMode_SourceOver &&
         painter->opacity() == 1.0 && painter->hasClipping() &&
         painter->clipRegion().rectCount() == 1;
}

}  // namespace

CurveGraph::Strokes CurveGraph::StrokesInView() const {
  QCPAxis* key = mKeyAxis.data();
  QCPAxis* value = mValueAxis.data();
  Strokes strokes;
  // Pixel = offset + scale * coordinate on both axes.
  const QCPRange kr = key->range(), vr = value->range();
  if (kr.size() <= 0 || vr.size() <= 0) return strokes;
  const double kx0 = key->coordToPixel(kr.lower), kx1 = key->coordToPixel(kr.upper);
  const double vy0 = value->coordToPixel(vr.lower), vy1 = value->coordToPixel(vr.upper);
  const double kscale = (kx1 - kx0) / kr.size(), vscale = (vy1 - vy0) / vr.size();
  // One point more on either side, so that the lines leave the plot as they should, and one
  // more again, so that the outermost of those is not taken for a lone point.
  auto begin = mDataContainer->findBegin(kr.lower, true);
  auto end = mDataContainer->findEnd(kr.upper, true);
  if (begin != mDataContainer->constBegin()) --begin;
  if (end != mDataContainer->constEnd()) ++end;
  const std::vector<double> pattern = PatternOf(mPen.style());
  StrokeBuilder builder(pattern, &strokes);
  for (auto it = begin; it != end; ++it) {
    builder.Add(
        QPointF(kx0 + (it->key - kr.lower) * kscale, vy0 + (it->value - vr.lower) * vscale));
  }
  builder.Finish();
  return strokes;
}

std::vector<QPointF> CurveGraph::LoneDotsInView() const {
  std::vector<QPointF> dots;
  const QCPAxis* key = mKeyAxis.data();
  if (key == nullptr || mValueAxis.isNull() || mDataContainer->isEmpty()) return dots;
  auto begin = mDataContainer->findBegin(key->range().lower, true);
  auto end = mDataContainer->findEnd(key->range().upper, true);
  if (begin != mDataContainer->constBegin()) --begin;
  if (end != mDataContainer->constEnd()) ++end;
  auto number = [](const QCPGraphData& d) { return !std::isnan(d.key) && !std::isnan(d.value); };
  for (auto it = begin; it != end; ++it) {
    if (!number(*it)) continue;
    if (it != mDataContainer->constBegin() && number(*(it - 1))) continue;
    if (it + 1 != mDataContainer->constEnd() && number(*(it + 1))) continue;
    dots.push_back(coordsToPixels(it->key, it->value));
  }
  return dots;
}

void CurveGraph::DrawDots(QCPPainter* painter, const std::vector<QPointF>& dots) const {
  if (dots.empty()) return;
  const QColor colour = mPen.color();
  if (painter->modes().testFlag(QCPPainter::pmVectorized)) {
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    for (const QPointF& p : dots) painter->drawEllipse(p, kDotRadius, kDotRadius);
    painter->restore();
    return;
  }
  // A round dot of whole pixels around the point, centred where the 2-pixel line through the
  // point would be: the rows' half widths from the top.
  constexpr int kHalfWidths[] = {2, 3, 4, 4, 4, 4, 3, 2};
  constexpr int kRows = static_cast<int>(sizeof(kHalfWidths) / sizeof(kHalfWidths[0]));
  for (const QPointF& p : dots) {
    if (!(std::fabs(p.x()) < 1e5 && std::fabs(p.y()) < 1e5)) continue;
    const int cx = static_cast<int>(std::floor(p.x())) + 1;
    const int top = static_cast<int>(std::floor(p.y())) + 1 - kRows / 2;
    for (int r = 0; r < kRows; ++r) {
      painter->fillRect(QRect(cx - kHalfWidths[r], top + r, 2 * kHalfWidths[r], 1), colour);
    }
  }
}

void CurveGraph::draw(QCPPainter* painter) {
  if (!Direct() || painter->modes().testFlag(QCPPainter::pmVectorized)) {
    QCPGraph::draw(painter);
    // QCPGraph draws a lone point only with a scatter style, which would mark every point.
    if (mLineStyle != lsNone && mScatterStyle.isNone() && mPen.style() != Qt::NoPen) {
      applyDefaultAntialiasingHint(painter);
      DrawDots(painter, LoneDotsInView());
    }
    return;
  }
  if (Shareable() && PlainRaster(painter) && layer() != nullptr) {
    // The run of shareable graphs this one belongs to; graphs that draw nothing leave it whole.
    std::vector<CurveGraph*> run;
    bool found = false;
    for (QCPLayerable* child : layer()->children()) {
      if (!child->realVisibility()) continue;
      auto* graph = qobject_cast<CurveGraph*>(child);
      if (graph != nullptr && graph->mDataContainer->isEmpty()) continue;
      if (graph != nullptr && graph->Shareable() && graph->clipRect() == clipRect()) {
        run.push_back(graph);
        if (graph == this) found = true;
        continue;
      }
      if (found) break;
      run.clear();
    }
    // A graph on its own is drawn straight on the picture.
    if (found && run.size() > 1) {
      if (run.front() == this) DrawShared(painter, run);  // else drawn with the first of the run
      return;
    }
  }
  const Strokes strokes = StrokesInView();
  applyDefaultAntialiasingHint(painter);
  DrawStrokes(painter, strokes);
}

void CurveGraph::DrawShared(QCPPainter* painter, const std::vector<CurveGraph*>& run) {
  const QPaintDevice* device = painter->device();
  const QRect clip =
      painter->clipBoundingRect().toAlignedRect() & QRect(0, 0, device->width(), device->height());
  if (clip.isEmpty()) return;
  // The canvas has the picture's size, so that lines are clipped as they are on the picture.
  if (canvas_.width() != device->width() || canvas_.height() != device->height()) {
    canvas_ = QImage(device->width(), device->height(), QImage::Format_ARGB32_Premultiplied);
  }
  uchar* bits = const_cast<uchar*>(std::as_const(canvas_).constBits());
  const qsizetype stride = canvas_.bytesPerLine();
  for (int y = clip.top(); y <= clip.bottom(); ++y) {
    std::memset(bits + y * stride + clip.left() * 4, 0, static_cast<size_t>(clip.width()) * 4);
  }
  {
    QCPPainter canvas_painter(&canvas_);
    canvas_painter.setClipRect(clip);
    for (const CurveGraph* graph : run) {
      graph->applyDefaultAntialiasingHint(&canvas_painter);
      graph->PaintOnCanvas(&canvas_, &canvas_painter, clip, graph->StrokesInView());
    }
  }
  painter->drawImage(clip.topLeft(), canvas_, clip);
}

void CurveGraph::PaintOnCanvas(QImage* canvas, QCPPainter* canvas_painter, const QRect& clip,
                               const Strokes& strokes) const {
  const QColor colour = mPen.color();
  const quint32 argb = colour.rgba();  // opaque, so the same premultiplied
  // The spans as DrawStrokes fills them, written straight into the pixels (the canvas is ours
  // and nothing else refers to its buffer, so no copy is made).
  uchar* bits = const_cast<uchar*>(static_cast<const QImage*>(canvas)->constBits());
  const qsizetype stride = canvas->bytesPerLine();
  for (const QRectF& span : strokes.spans) {
    if (span.x() < -4 || span.x() > 1e5 || span.bottom() < -1e5 || span.top() > 1e5) continue;
    const int top = static_cast<int>(std::floor(std::max(span.top(), -1e5)));
    const int bottom = static_cast<int>(std::floor(std::min(span.bottom(), 1e5))) + 1;
    const QRect r = QRect(static_cast<int>(span.x()), top, 2, bottom - top + 1) & clip;
    if (r.isEmpty()) continue;
    uchar* row = bits + r.top() * stride + r.left() * 4;
    if (r.width() == 2) {
      for (int y = r.top(); y <= r.bottom(); ++y, row += stride) {
        reinterpret_cast<quint32*>(row)[0] = argb;
        reinterpret_cast<quint32*>(row)[1] = argb;
      }
    } else {
      for (int y = r.top(); y <= r.bottom(); ++y, row += stride) {
        reinterpret_cast<quint32*>(row)[0] = argb;
      }
    }
  }
  QPen thin(colour, 1);
  thin.setCosmetic(true);
  canvas_painter->setPen(thin);
  for (const QPointF& offset : {QPointF(0, 0), QPointF(1, 0), QPointF(0, 1)}) {
    canvas_painter->translate(offset);
    canvas_painter->drawLines(strokes.lines.data(), static_cast<int>(strokes.lines.size()));
    canvas_painter->translate(-offset);
  }
  DrawDots(canvas_painter, strokes.dots);
}

void CurveGraph::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const {
  const QPen pen = painter->pen();
  // Pictures for print or export, antialiased drawing and thin pens take the ordinary way.
  if (painter->modes().testFlag(QCPPainter::pmVectorized) || painter->antialiasing() ||
      pen.widthF() < 1.5 || pen.style() == Qt::NoPen || lines.size() < 2) {
    QCPGraph::drawLinePlot(painter, lines);
    return;
  }
  Strokes strokes = Split(lines, PatternOf(pen.style()));
  strokes.dots.clear();  // draw() adds them
  DrawStrokes(painter, strokes);
}

void CurveGraph::DrawStrokes(QCPPainter* painter, const Strokes& strokes) const {
  const QPen pen = mPen;
  const QColor colour = pen.color();
  // Each span two pixels wide and one more at the bottom, as the 2-pixel line covers it;
  // spans far outside the plot are left out (the clip would drop them anyway).
  for (const QRectF& span : strokes.spans) {
    if (span.x() < -4 || span.x() > 1e5 || span.bottom() < -1e5 || span.top() > 1e5) continue;
    const int top = static_cast<int>(std::floor(std::max(span.top(), -1e5)));
    const int bottom = static_cast<int>(std::floor(std::min(span.bottom(), 1e5))) + 1;
    painter->fillRect(QRect(static_cast<int>(span.x()), top, 2, bottom - top + 1), colour);
  }
  QPen thin(colour, 1);
  thin.setCosmetic(true);
  painter->setPen(thin);
  for (const QPointF& offset : {QPointF(0, 0), QPointF(1, 0), QPointF(0, 1)}) {
    painter->translate(offset);
    painter->drawLines(strokes.lines.data(), static_cast<int>(strokes.lines.size()));
    painter->translate(-offset);
  }
  painter->setPen(pen);
  DrawDots(painter, strokes.dots);
}

}  // namespace tcs::ui
