// The curve chart as a picture for the test report.
#include "ui/chart_picture.h"

#include <qcustomplot.h>

#include <QImage>
#include <QPainter>

namespace tcs::ui {

bool SaveChartBitmap(QCustomPlot* chart, const QString& path) {
  const QPixmap drawn = chart->toPixmap();  // the chart's current size
  // An image without alpha is written as a 24-bit bitmap.
  QImage image(drawn.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.drawPixmap(0, 0, drawn);
  }
  return image.save(path, "BMP");
}

}  // namespace tcs::ui
