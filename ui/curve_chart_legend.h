// A legend entry of the curve chart with a check box, ticked while its curve is shown.
#pragma once

#include <qcustomplot.h>

namespace tcs::ui {

class CheckLegendItem : public QCPPlottableLegendItem {
  Q_OBJECT

 public:
  CheckLegendItem(QCPLegend* parent, QCPAbstractPlottable* plottable);
  // Where the check box is drawn, in the chart's pixels.
  QRect CheckBoxRect() const;

 protected:
  void draw(QCPPainter* painter) override;
  QSize minimumOuterSizeHint() const override;

 private:
  int BoxSize() const;

  // The size hint depends only on these; the layout asks for it on every redraw.
  struct SizeKey {
    QFont font;
    QString name;
    QSize icon;
    int padding = 0;
    QMargins margins;
    bool operator==(const SizeKey& o) const {
      return font == o.font && name == o.name && icon == o.icon && padding == o.padding &&
             margins == o.margins;
    }
  };
  mutable SizeKey size_key_;
  mutable QSize size_hint_;  // invalid until worked out
};

}  // namespace tcs::ui
