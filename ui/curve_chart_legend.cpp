// A legend entry of the curve chart with a check box.
#include "ui/curve_chart_legend.h"

#include "ui/curve_chart_graph.h"

#include <QtMath>
#include <algorithm>
#include <utility>

namespace tcs::ui {

namespace {
constexpr int kBoxGap = 4;  // between the box and the line sample

// What is under the entries: the legend's colour when it is plain and opaque, else nothing.
// (The chart's legend box cannot be selected; asking the legend what is selected would look at
// every entry, for every entry.)
QColor PlainGround(const QCPLegend* legend) {
  const QBrush brush = legend->brush();
  if (brush.style() == Qt::SolidPattern && brush.color().alpha() == 255) return brush.color();
  return Qt::transparent;
}

}  // namespace

CheckLegendItem::CheckLegendItem(QCPLegend* parent, QCPAbstractPlottable* plottable)
    : QCPPlottableLegendItem(parent, plottable) {}

int CheckLegendItem::BoxSize() const { return QFontMetrics(getFont()).height() - 4; }

QRect CheckLegendItem::CheckBoxRect() const {
  const int box = BoxSize();
  const int height = std::max(mParentLegend->iconSize().height(), QFontMetrics(getFont()).height());
  return QRect(mRect.x(), mRect.y() + (height - box) / 2, box, box);
}

void CheckLegendItem::draw(QCPPainter* painter) {
  const QPaintDevice* device = painter->device();
  // Vector pictures (print, PDF) get the entry itself.
  if (mPlottable == nullptr || mParentLegend == nullptr || device == nullptr ||
      painter->modes().testFlag(QCPPainter::pmVectorized) || mOuterRect.isEmpty()) {
    DrawEntry(painter);
    return;
  }
  LookKey key{SizeKey{getFont(), mPlottable->name(), mParentLegend->iconSize(),
                      mParentLegend->iconTextPadding(), mMargins, name_room_},
              mOuterRect.size(),
              mRect.topLeft() - mOuterRect.topLeft(),
              device->devicePixelRatioF(),
              mPlottable->visible(),
              mPlottable->pen(),
              mPlottable->brush(),
              getTextColor(),
              painter->antialiasing(),
              PlainGround(mParentLegend)};
  if (picture_.isNull() || !(key == look_key_)) {
    const qreal ratio = key.pixel_ratio;
    QPixmap picture(QSize(qCeil(mOuterRect.width() * ratio), qCeil(mOuterRect.height() * ratio)));
    picture.setDevicePixelRatio(ratio);
    // On the legend's own plain colour the name's edges blend as they do on the legend.
    picture.fill(key.ground);
    {
      QCPPainter on_picture(&picture);
      on_picture.setModes(painter->modes());
      on_picture.setAntialiasing(painter->antialiasing());
      on_picture.translate(-mOuterRect.topLeft());
      DrawEntry(&on_picture);
    }
    picture_ = std::move(picture);
    look_key_ = std::move(key);
  }
  painter->drawPixmap(mOuterRect.topLeft(), picture_);
}

void CheckLegendItem::DrawEntry(QCPPainter* painter) {
  const QRect box = CheckBoxRect();
  painter->save();
  painter->setAntialiasing(false);
  painter->setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
  painter->setBrush(Qt::white);
  painter->drawRect(box.adjusted(0, 0, -1, -1));
  if (mPlottable != nullptr && mPlottable->visible()) {
    painter->setAntialiasing(true);
    painter->setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF tick[3] = {
        QPointF(box.left() + box.width() * 0.2, box.top() + box.height() * 0.5),
        QPointF(box.left() + box.width() * 0.42, box.top() + box.height() * 0.75),
        QPointF(box.left() + box.width() * 0.8, box.top() + box.height() * 0.22)};
    painter->drawPolyline(tick, 3);
  }
  painter->restore();
  if (mPlottable == nullptr || mParentLegend == nullptr) return;
  // The line sample and the name right of the box.
  const QRect entry = mRect.adjusted(box.width() + kBoxGap, 0, 0, 0);
  const auto* graph = qobject_cast<const CurveGraph*>(mPlottable);
  if (graph == nullptr) {  // another kind of curve: its own entry, the name whole
    const QRect whole = mRect;
    mRect = entry;
    QCPPlottableLegendItem::draw(painter);
    mRect = whole;
    return;
  }
  const QString name = ShownName();
  const QSize icon = mParentLegend->iconSize();
  painter->setFont(getFont());
  painter->setPen(QPen(getTextColor()));
  const QRect text =
      painter->fontMetrics().boundingRect(0, 0, 0, icon.height(), Qt::TextDontClip, name);
  // A name lower than the sample is centred on it, a higher one starts at its top.
  painter->drawText(entry.x() + icon.width() + mParentLegend->iconTextPadding(), entry.y(),
                    text.width(), std::max(text.height(), icon.height()), Qt::TextDontClip, name);
  const QRect icon_rect(entry.topLeft(), icon);
  painter->save();
  painter->setClipRect(icon_rect, Qt::IntersectClip);
  graph->DrawSample(painter, icon_rect);
  painter->restore();
  const QPen border = getIconBorderPen();
  if (border.style() != Qt::NoPen) {
    painter->setPen(border);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(icon_rect);
  }
}

void CheckLegendItem::SetNameRoom(int pixels) { name_room_ = std::max(0, pixels); }

QString CheckLegendItem::ShownName() const {
  if (mPlottable == nullptr) return QString();
  const QString name = mPlottable->name();
  if (name_room_ <= 0 || qobject_cast<const CurveGraph*>(mPlottable) == nullptr) return name;
  const QFontMetrics metrics(getFont());
  if (metrics.horizontalAdvance(name) <= name_room_) return name;
  return metrics.elidedText(name, Qt::ElideRight, name_room_);
}

bool CheckLegendItem::NameCut() const {
  return mPlottable != nullptr && ShownName() != mPlottable->name();
}

int CheckLegendItem::WidthBesideName() const {
  const int icon = mParentLegend != nullptr
                       ? mParentLegend->iconSize().width() + mParentLegend->iconTextPadding()
                       : 0;
  return mMargins.left() + mMargins.right() + BoxSize() + kBoxGap + icon;
}

QSize CheckLegendItem::minimumOuterSizeHint() const {
  if (mPlottable == nullptr || mParentLegend == nullptr) {
    return QCPPlottableLegendItem::minimumOuterSizeHint() + QSize(BoxSize() + kBoxGap, 0);
  }
  SizeKey key{getFont(), mPlottable->name(), mParentLegend->iconSize(),
              mParentLegend->iconTextPadding(), mMargins, name_room_};
  if (!size_hint_.isValid() || !(key == size_key_)) {
    const QSize icon = mParentLegend->iconSize();
    const QRect text = QFontMetrics(getFont()).boundingRect(0, 0, 0, icon.height(),
                                                            Qt::TextDontClip, ShownName());
    size_hint_ = QSize(WidthBesideName() + text.width(),
                       std::max(text.height(), icon.height()) + mMargins.top() + mMargins.bottom());
    size_key_ = std::move(key);
  }
  return size_hint_;
}

}  // namespace tcs::ui
