// The test report's picture of the curves, drawn off screen.
#include "ui/report_picture.h"

#include <qcustomplot.h>

#include <QPainter>
#include <algorithm>
#include <memory>

#include "chart/chart_data.h"
#include "ui/curve_chart_graph.h"
#include "ui/curve_chart_look.h"

namespace tcs::ui {

namespace {

// The legend may take at most this share of the picture's width; smaller fonts until it does.
constexpr double kMaxPictureLegendShare = 1.0 / 3.0;
const int kLegendFontSizes[] = {9, 8, 7, 6};

}  // namespace

ReportPicture RenderReportPicture(const tcs::ChartSource& source,
                                  const std::vector<ReportChannel>& channels, QSize size) {
  ReportPicture result;
  const int count = std::min(static_cast<int>(channels.size()), tcs::ChartData::kMaxChannels);
  tcs::ChartData data;
  const bool ok = data.Start(source, count);
  if (!ok) {
    result.error = QString::fromStdString(data.Error());
    return result;
  }
  data.ReadAll();

  // A chart widget that is never shown: only its drawing is used.
  auto plot = std::make_unique<QCustomPlot>();
  plot->setAttribute(Qt::WA_DontShowOnScreen);
  plot->setAutoAddPlottableToLegend(false);
  plot->resize(size);
  // A widget that is never shown gets no resize event: the chart is laid out at this size.
  plot->setViewport(QRect(QPoint(0, 0), size));
  SetUpChartLook(plot.get());
  std::vector<tcs::ChartPoint> points;
  for (int i = 0; i < count; ++i) {
    if (!channels[static_cast<size_t>(i)].shown) continue;
    auto* graph = new CurveGraph(plot->xAxis, plot->yAxis);  // the plot owns it
    graph->setName(channels[static_cast<size_t>(i)].name);
    graph->setPen(ChannelPen(i));
    graph->setLineStyle(QCPGraph::lsLine);
    graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    graph->setAdaptiveSampling(false);
    points.clear();
    data.PointsOf(i + 1, &points);
    SetGraphPoints(graph, points);
    plot->legend->addItem(new QCPPlottableLegendItem(plot->legend, graph));
  }
  plot->legend->setVisible(plot->legend->itemCount() > 0);
  FitAxesToCurves(plot.get());
  // The legend's columns follow from its font; the plot keeps at least two thirds of the width.
  for (int points_size : kLegendFontSizes) {
    QFont font = plot->legend->font();
    font.setPointSize(points_size);
    plot->legend->setFont(font);
    plot->legend->setIconSize(points_size * 2, points_size);
    WrapLegend(plot.get(), size.height());
    plot->replot(QCustomPlot::rpImmediateRefresh);
    if (plot->axisRect()->outerRect().width() >= size.width() * (1 - kMaxPictureLegendShare)) break;
  }
  // Once more: the time labels are chosen for the plot's width as laid out.
  plot->replot(QCustomPlot::rpImmediateRefresh);

  result.plot_area = plot->axisRect()->outerRect();
  if (plot->legend->visible()) result.legend_area = plot->legend->outerRect();
  const QFontMetrics metrics(plot->xAxis->tickLabelFont());
  const QVector<double> ticks = plot->xAxis->tickVector();
  const QVector<QString> labels = plot->xAxis->tickVectorLabels();
  for (int k = 0; k < ticks.size() && k < labels.size(); ++k) {
    QRect box = metrics.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignHCenter, labels[k]);
    box.moveCenter(QPoint(qRound(plot->xAxis->coordToPixel(ticks[k])),
                          plot->axisRect()->bottom() + box.height() / 2 + 5));
    result.time_labels.push_back(box);
  }
  result.time_axis_label = plot->xAxis->label();
  result.axis_rect = plot->axisRect()->rect();
  result.time_lo = plot->xAxis->range().lower;
  result.time_hi = plot->xAxis->range().upper;
  result.value_lo = plot->yAxis->range().lower;
  result.value_hi = plot->yAxis->range().upper;
  result.image = QImage(size, QImage::Format_RGB32);
  result.image.fill(Qt::white);
  {
    QCPPainter painter(&result.image);
    plot->toPainter(&painter, size.width(), size.height());
  }
  return result;
}

bool SaveReportBitmap(const QImage& image, const QString& path) {
  // An image without alpha is written as a 24-bit bitmap.
  return image.convertToFormat(QImage::Format_RGB32).save(path, "BMP");
}

}  // namespace tcs::ui
