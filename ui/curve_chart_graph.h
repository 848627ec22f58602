// A curve of the chart drawn fast at any length. In a pixel column that holds points, or the
// way from the column before, the line covers that column from its lowest to its highest
// point: it is drawn as one filled span, which is what the line through every point covers.
// Lines across wider steps are plain 1-pixel lines laid down twice more, a pixel right and a
// pixel lower, for the 2-pixel width (a wide pen goes through the outline stroker segment by
// segment, and a day of noisy readings then takes a second to draw). Dashes are cut along the
// time axis. Consecutive curves of a layer drawn into a raster picture share one canvas: the
// first of them lays all their spans straight into its pixels and the lot is laid on the
// picture once. A reading with a break (or the curve's end) on both sides has no line to show
// it: it is drawn as a dot in the curve's colour.
#pragma once

#include <qcustomplot.h>

#include <QImage>
#include <vector>

namespace tcs::ui {

class CurveGraph : public QCPGraph {
  Q_OBJECT

 public:
  CurveGraph(QCPAxis* key_axis, QCPAxis* value_axis);

  // The dash pattern of a pen style in pixels (on and off in turn); empty for a solid line.
  static std::vector<double> PatternOf(Qt::PenStyle style);

  // What a polyline (pixel coordinates, time rising to the right) becomes: lines between pixel
  // columns and the vertical spans within them, keeping only what the pattern leaves on; and
  // the lone points (a break or the polyline's end before and after), whatever the pattern.
  struct Strokes {
    std::vector<QLineF> lines;
    std::vector<QRectF> spans;  // x = column, width 1; y from the lowest to the highest pixel
    std::vector<QPointF> dots;
  };
  // A lone point's dot: a disc of this radius (pixels) around it.
  static constexpr double kDotRadius = 4;
  static Strokes Split(const QVector<QPointF>& line, const std::vector<double>& pattern);

  // The legend's line sample in rect.
  void DrawSample(QCPPainter* painter, const QRectF& rect) const { drawLegendIcon(painter, rect); }

 protected:
  // Straight from the data to the strokes when both axes are linear and the key runs across:
  // no list of pixel points is made first.
  void draw(QCPPainter* painter) override;
  void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override;

 private:
  // Graph-side conditions of the direct way: linear axes, time across, a plain wide line, data.
  bool Direct() const;
  // Drawn with the shared canvas: the direct way, an opaque colour, no antialiasing.
  bool Shareable() const;
  // The strokes of the visible part of the data (Direct() holds).
  Strokes StrokesInView() const;
  void DrawStrokes(QCPPainter* painter, const Strokes& strokes) const;
  void DrawDots(QCPPainter* painter, const std::vector<QPointF>& dots) const;
  // The lone points of the visible data in pixels, for any axes (the way QCPGraph draws).
  std::vector<QPointF> LoneDotsInView() const;
  // Draws this graph and the shareable graphs after it on its layer (up to the first other
  // drawing layerable) into canvas_, then lays the canvas on the painter.
  void DrawShared(QCPPainter* painter, const std::vector<CurveGraph*>& run);
  void PaintOnCanvas(QImage* canvas, QCPPainter* canvas_painter, const QRect& clip,
                     const Strokes& strokes) const;

  QImage canvas_;  // kept between drawings by the first graph of a run
};

}  // namespace tcs::ui
