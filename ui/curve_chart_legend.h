// A legend entry of the curve chart with a check box, ticked while its curve is shown.
#pragma once

#include <qcustomplot.h>

#include <QPixmap>

namespace tcs::ui {

class CheckLegendItem : public QCPPlottableLegendItem {
  Q_OBJECT

 public:
  CheckLegendItem(QCPLegend* parent, QCPAbstractPlottable* plottable);
  // Where the check box is drawn, in the chart's pixels.
  QRect CheckBoxRect() const;
  // The most pixels the name may take; a longer name is cut with "…". 0: no limit.
  void SetNameRoom(int pixels);
  // The name as the entry shows it, and whether it is cut.
  QString ShownName() const;
  bool NameCut() const;
  // The entry's width without its name: margins, check box, line sample and the gap before the
  // name.
  int WidthBesideName() const;

 protected:
  // On a raster picture the entry is drawn once into a picture of its own and laid down from it
  // at every redraw until something it shows changes: laying out and drawing the name costs
  // more than the rest of a live chart's redraw when 64 channels have long names.
  void draw(QCPPainter* painter) override;
  QSize minimumOuterSizeHint() const override;

 private:
  int BoxSize() const;
  // The box, the line sample and the name, straight on the painter.
  void DrawEntry(QCPPainter* painter);

  int name_room_ = 0;

  // The size hint depends only on these; the layout asks for it on every redraw.
  struct SizeKey {
    QFont font;
    QString name;
    QSize icon;
    int padding = 0;
    QMargins margins;
    int room = 0;
    bool operator==(const SizeKey& o) const {
      return font == o.font && name == o.name && icon == o.icon && padding == o.padding &&
             margins == o.margins && room == o.room;
    }
  };
  mutable SizeKey size_key_;
  mutable QSize size_hint_;  // invalid until worked out

  // What the kept picture shows; it is drawn again when any of it differs.
  struct LookKey {
    SizeKey size;
    QSize outer;
    QPoint inner;  // the entry's rectangle within its outer one
    qreal pixel_ratio = 1;
    bool shown = false;
    QPen pen;
    QBrush brush;
    QColor text;
    bool antialiased = false;
    QColor ground;  // what the picture is filled with before the entry is drawn
    bool operator==(const LookKey& o) const {
      return size == o.size && outer == o.outer && inner == o.inner &&
             pixel_ratio == o.pixel_ratio && shown == o.shown && pen == o.pen &&
             brush == o.brush && text == o.text && antialiased == o.antialiased && ground == o.ground;
    }
  };
  LookKey look_key_;
  QPixmap picture_;  // null until drawn
};

}  // namespace tcs::ui
