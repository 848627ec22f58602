// A legend entry of the curve chart with a check box.
#include "ui/curve_chart_legend.h"

#include <QtMath>
#include <utility>

namespace tcs::ui {

namespace {
constexpr int kBoxGap = 4;  // between the box and the line sample

// What is under the entries: the legend's colour when it is plain and opaque, else nothing.
QColor PlainGround(const QCPLegend* legend) {
  const QBrush brush = legend->selectedParts().testFlag(QCPLegend::spLegendBox)
                           ? legend->selectedBrush()
                           : legend->brush();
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
                      mParentLegend->iconTextPadding(), mMargins},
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
  // The entry itself (line sample and name) right of the box.
  const QRect whole = mRect;
  mRect.setLeft(mRect.left() + box.width() + kBoxGap);
  QCPPlottableLegendItem::draw(painter);
  mRect = whole;
}

QSize CheckLegendItem::minimumOuterSizeHint() const {
  if (mPlottable == nullptr || mParentLegend == nullptr) {
    return QCPPlottableLegendItem::minimumOuterSizeHint() + QSize(BoxSize() + kBoxGap, 0);
  }
  SizeKey key{getFont(), mPlottable->name(), mParentLegend->iconSize(),
              mParentLegend->iconTextPadding(), mMargins};
  if (!size_hint_.isValid() || !(key == size_key_)) {
    size_hint_ = QCPPlottableLegendItem::minimumOuterSizeHint() + QSize(BoxSize() + kBoxGap, 0);
    size_key_ = std::move(key);
  }
  return size_hint_;
}

}  // namespace tcs::ui
