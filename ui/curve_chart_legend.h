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
};

}  // namespace tcs::ui
