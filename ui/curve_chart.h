// The curve chart dbcht1: one line per channel, from a point source handed in (the running
// test's newdata, or a range of the history), bucketed, read between events.
#pragma once

#include <qcustomplot.h>

#include <QStringList>

#include <cstdint>
#include <string>

#include "chart/chart_data.h"

class QTimer;

namespace tcs::ui {

class CurveChart : public QCustomPlot {
  Q_OBJECT

 public:
  explicit CurveChart(QWidget* parent = nullptr);
  ~CurveChart() override;

  // The curves' names from now on: channel n's at [n - 1] ("CH17 轴承"); "CH" + n for a channel
  // past the list or with an empty text. Renames the curves there are (legend and tip).
  void SetChannelNames(const QStringList& names);
  // Removes every graph (last first), creates one per channel (its name, line width 2, x the
  // reading time) and reads the source's points. Small tables are read before this returns;
  // larger ones are read a slice at a time between events (Loading()). False when the query
  // for the channels failed (logged): the graphs up to the first unreadable channel stay (that
  // one empty), later channels get none.
  bool ShowSource(const tcs::ChartSource& source, int channel_count);
  // StartLiveChart's chart part: the running test's newdata.
  bool RebuildSeries(int channel_count);
  // The folder's database that RebuildSeries and ShowHistory read (it must outlive the chart's
  // readings); sources handed to ShowSource name their own.
  void UseDatabase(const tcs::Database& db) { db_ = &db; }
  // The interval of the test being started (seconds): a live curve is broken where readings
  // lie further apart than three times it (or than the readings' own pace, if slower).
  void SetLiveInterval(double seconds) { live_interval_ = seconds; }
  double LiveInterval() const { return live_interval_; }
  // Removes every curve: an empty plot without a time axis or legend.
  void Clear();
  // After the history was deleted: a chart that shows the history is cleared.
  void HistoryDeleted();
  // Which channels the channel table shows: channel n's at [n - 1], true past the list. A
  // channel left out has its curve hidden and no legend entry (so no check box, and "全部显示"
  // leaves it hidden); its readings are still read, so that it appears at once when shown
  // again. A channel taken back in shows its curve. Applies to the curves there are and to
  // those of later sources.
  void SetChannelsInTable(const QVector<bool>& shown);
  bool ChannelInTable(int channel) const;  // 1-based
  // Shows or hides every curve of the legend, as the context menu's "全部显示" and "全部隐藏" do.
  void ShowAllCurves(bool show);
  // Whether channel n's curve (1-based) is shown; a channel without a curve counts as shown
  // unless the channel table leaves it out.
  bool ChannelShown(int channel) const;
  // Channel n's name in the legend (1-based): "CH17 轴承" when it has one, else "CH17".
  QString ChannelLabel(int channel) const { return ChannelName(channel - 1); }
  // The mark "已缩放" over the plot while the user's zoom is kept.
  const QCPItemText* ZoomMark() const { return zoom_mark_; }
  // The words "所选时间范围内没有历史记录" in the middle of the plot, shown once a history
  // query is read and no curve holds a point.
  const QCPItemText* NoHistoryMark() const { return no_history_mark_; }
  // The history between two time texts, both included.
  bool ShowHistory(int channel_count, const std::string& start, const std::string& end);
  // OnChartRefreshTick's chart part: reads the rows added since the last reading and redraws
  // (keeping the user's zoom if the user zoomed, else rescaling). Nothing while a reading is
  // still in progress.
  void Refresh();
  // Back to automatic scaling and the whole range (also on a double click and the context
  // menu entry "自动缩放").
  void ResetView();
  int SeriesCount() const { return graphCount(); }
  // True while the user's zoom or pan is kept instead of automatic scaling.
  bool UserZoomed() const { return user_zoomed_; }
  // True while rows remain to be read.
  bool Loading() const { return data_.Busy() || zoom_pending_; }
  // Serves events until nothing is left to read, at most max_ms; true when done.
  bool WaitForLoad(int max_ms = 10000);
  // Buckets kept per curve (and per zoomed range); takes effect at the next ShowSource.
  void SetMaxBuckets(int buckets) { max_buckets_ = buckets; }
  const tcs::ChartData& Data() const { return data_; }
  // The tip shown while the mouse rests at pos: the nearest curve's name, the time and the
  // value of its point nearest to the mouse on the screen, among every point kept within a few
  // pixels' time of the mouse (a bucket's first, lowest, highest and last reading); empty when
  // no curve is near. Over a legend entry whose name is cut: the whole name.
  QString TipAt(const QPoint& pos) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void SetUpLook();
  // The legend's columns for the chart's height, and each name's room for its width.
  void WrapLegend();
  void FitLegendNames();
  void ToggleLegendItem(QCPAbstractLegendItem* item);
  void ShowContextMenu(const QPoint& pos);
  void Rescale();
  bool ShowsHistory() const;
  // Shows the zoom mark while zoomed, the legend while there are curves, the words of an empty
  // history query.
  void UpdateMarks();
  // A zoomed view whose right edge was at the newest reading moves along with new readings.
  void FollowNewest(double newest);
  double NewestX() const;
  // Reads one slice of rows (a few tens of milliseconds at most); draws when the reading ends.
  void ReadSlice();
  // Copies the curves into the graphs when they changed, rescales unless zoomed, replots.
  void Publish();
  void ReadZoomedRange();

  QString ChannelName(int index) const;  // 0-based
  // The legend again: one entry per curve the channel table shows, in channel order, ticked
  // as its curve is shown; a curve taken back into the table is shown.
  void RebuildLegend();

  tcs::ChartData data_;
  const tcs::Database* db_ = nullptr;
  QStringList names_;
  QVector<bool> in_table_;  // [n - 1]: channel n shown by the channel table
  int max_buckets_ = tcs::CurveBuckets::kDefaultMaxBuckets;
  QTimer* slice_timer_ = nullptr;
  QTimer* zoom_timer_ = nullptr;
  uint64_t published_ = ~uint64_t{0};
  bool user_zoomed_ = false;
  bool rescaling_ = false;
  bool zoom_pending_ = false;
  double live_interval_ = 0;
  double newest_x_ = 0;
  bool have_newest_ = false;
  QCPItemText* zoom_mark_ = nullptr;
  QCPItemText* no_history_mark_ = nullptr;
};

}  // namespace tcs::ui
