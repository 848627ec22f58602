// The curve chart dbcht1: one line per channel of the running test, read from newdata.
#pragma once

#include <qcustomplot.h>

#include <memory>

namespace tcs::ui {

class CurveChart : public QCustomPlot {
  Q_OBJECT

 public:
  explicit CurveChart(QWidget* parent = nullptr);
  ~CurveChart() override;

  // showway's chart part: removes every graph (last first), creates one per channel ("CH" + n,
  // line width 2, x the reading time) and loads the points of newdata from the start. False
  // when a channel's query failed: the graphs made so far stay, later channels get none.
  bool RebuildSeries(int channel_count);
  // timer1Timer's chart part: reads the rows added since the last read, appends them to the
  // graphs that exist, and replots (keeping the user's zoom if the user zoomed, else rescaling).
  void Refresh();
  // Back to automatic scaling (also on a double click and the context menu entry "自动缩放").
  void ResetView();
  int SeriesCount() const { return graphCount(); }
  // True while the user's zoom or pan is kept instead of automatic scaling.
  bool UserZoomed() const { return user_zoomed_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SetUpLook();
  void WrapLegend();
  void ToggleLegendItem(QCPAbstractLegendItem* item);
  void ShowContextMenu(const QPoint& pos);
  void Rescale();
  // One tick of the feed into the graphs; false when its query failed. Sets changed_.
  bool ReadNewPoints();
  void ClearAllData();
  // Appends points of one channel (1-based) to its graph, if the graph exists.
  void AppendPoints(int channel, const QVector<double>& keys, const QVector<double>& values);

  struct Source;  // where the points come from (newdata)
  std::unique_ptr<Source> source_;
  bool user_zoomed_ = false;
  bool rescaling_ = false;
  bool changed_ = false;
};

}  // namespace tcs::ui
