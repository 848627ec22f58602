// The curve chart over newdata: series per channel, incremental refresh, legend toggling and
// automatic scaling against the user's zoom.
#include "acquisition/program_tables.h"
#include "ui/curve_chart.h"

#include <QDateTime>
#include <cmath>
#include <QImage>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/database.h"
#include "tests/core/db_helpers.h"
#include "support/app_dir.h"
#include "ui/curve_chart_graph.h"
#include "ui/curve_chart_legend.h"
#include "ui/curve_chart_look.h"

using tcs::ui::CheckLegendItem;
using tcs::ui::CurveChart;
using tcs::ui::CurveGraph;

namespace {

using Reading = std::optional<double>;

struct Row {
  QString time;                 // dtime2
  std::vector<Reading> values;  // val1..valN, nullopt for NULL
};

struct Point {
  double x;
  double y;
  bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

double Epoch(const QString& time) {
  return static_cast<double>(QDateTime::fromString(time, "yyyy-MM-dd hh:mm:ss").toSecsSinceEpoch());
}

void Insert(tcs::Database& db, const Row& row) {
  std::string columns = "dtime2";
  std::string values = "'" + row.time.toStdString() + "'";
  for (size_t i = 0; i < row.values.size(); ++i) {
    columns += ",val" + std::to_string(i + 1);
    values += "," + (row.values[i] ? QString::number(*row.values[i]).toStdString() : "NULL");
  }
  QVERIFY(tcs::ExecSql(db, "INSERT INTO newdata(" + columns + ") VALUES(" + values + ")"));
}

// The points channel n (1-based) should show for these rows.
std::vector<Point> Expected(const std::vector<Row>& rows, int n) {
  std::vector<Point> points;
  for (const Row& r : rows) {
    if (n <= static_cast<int>(r.values.size()) && r.values[n - 1]) {
      points.push_back({Epoch(r.time), *r.values[n - 1]});
    }
  }
  return points;
}

std::vector<Point> Shown(CurveChart& chart, int n) {
  std::vector<Point> points;
  for (auto it = chart.graph(n - 1)->data()->constBegin();
       it != chart.graph(n - 1)->data()->constEnd(); ++it) {
    points.push_back({it->key, it->value});
  }
  return points;
}

QString Time(int second) {
  return QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0))
      .addSecs(second)
      .toString("yyyy-MM-dd hh:mm:ss");
}

// Eight channels; channel c of row i reads 20 + c + i / 10, channel 3 has a gap in row 1.
std::vector<Row> MakeRows(int first, int count) {
  std::vector<Row> rows;
  for (int i = first; i < first + count; ++i) {
    Row r{Time(i), {}};
    for (int c = 1; c <= 8; ++c) r.values.push_back(20.0 + c + i / 10.0);
    if (i == 1) r.values[2].reset();
    rows.push_back(r);
  }
  return rows;
}

// Twelve overlapping curves in the four line styles: dense noise, sparse steps, a gap, both
// ends beyond the view. With apart set, an item that draws nothing stands after each curve, so
// that every curve is drawn on its own.
QImage DrawCurves(bool apart) {
  QCustomPlot plot;
  plot.resize(420, 300);
  plot.setNotAntialiasedElements(QCP::aeAll);
  const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine};
  for (int c = 0; c < 12; ++c) {
    auto* graph = new CurveGraph(plot.xAxis, plot.yAxis);
    graph->setPen(QPen(QColor::fromHsv(c * 30, 255, 200), 2, styles[c % 4]));
    QVector<double> x, y;
    for (int i = 0; i < 3000; ++i) {
      x.append(i * 0.1);
      y.append(c + ((i * (37 + c)) % 23) * 0.5);
    }
    for (int i = 0; i < 6; ++i) {
      x.append(300 + i * 40);
      y.append(c * 1.5 + (i % 3) * 4);
    }
    x.append(545);
    y.append(qQNaN());
    x.append(560);
    y.append(c);
    x.append(640);
    y.append(20 - c);
    graph->setData(x, y, true);
    if (apart) (new QCPItemStraightLine(&plot))->setPen(Qt::NoPen);
  }
  plot.xAxis->setRange(-5, 600);
  plot.yAxis->setRange(-1, 22);
  plot.replot();
  return plot.grab().toImage();
}

void SaveShot(QWidget* w, const QString& name) {
  const QString dir = qEnvironmentVariable("TCSCAN_SHOT_DIR");
  if (!dir.isEmpty()) w->grab().save(dir + "/" + name + ".png");
}

}  // namespace

class CurveChartTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();

  void RebuildMakesOneGraphPerChannel();
  void RefreshAppendsExactlyTheNewRows();
  void RebuildStopsAtTheFirstUnreadableChannel();
  void LegendClickHidesAndShowsItsCurve();
  void UserZoomIsKeptUntilResetView();
  void SixtyFourCurvesLookDifferent();
  void LegendCheckBoxShowsWhetherTheCurveIsShown();
  void HoverTipNamesTheNearestCurve();
  void ZoomReadsTheVisibleRangeInFull();
  void StrokesCoverEveryPoint();
  void DashesAreCutAlongTheTimeAxis();
  void SharedCanvasDrawsTheSamePicture();
  void AutomaticScaleSpansTheShownCurves();
  void LegendEntryFollowsItsNameAndFont();
  void LegendEntryIsDrawnAgainWhenItsLookChanges();
  void LongNamesAreCutToKeepTheLegendBesideThePlot();
  void HoverTipFindsAOneRowSpikeOnALongCurve();
  void LiveCurveBreaksWhereReadingsAreMissing();
  void LoneReadingsGetADot();
  void LoneReadingIsDrawnAndHasATip();
  void ZoomAtTheNewestReadingFollowsIt();
  void EmptyChartHasNoTimeAxisAndNoLegend();
  void DeletedHistoryIsCleared();
  void EmptyHistoryQuerySaysSo();
  void ShowAllAndHideAll();
  void ChannelsLeftOutOfTheTableHaveNoCurveNorEntry();

 private:
  void InsertAll(const std::vector<Row>& rows) {
    for (const Row& r : rows) Insert(*db_, r);
  }
  void CompareAll(CurveChart& chart, const std::vector<Row>& rows, int channels);

  QTemporaryDir dir_;
  std::unique_ptr<tcs::Database> db_;  // the folder's
};

void CurveChartTest::initTestCase() {
  QVERIFY(dir_.isValid());
  tcs::SetAppDir(dir_.path().toStdString());
  db_ = std::make_unique<tcs::Database>(tcs::DatabaseFileIn(tcs::AppDir()));
  tcs::CreateTables(*db_);
}

void CurveChartTest::init() {
  tcs::SetAppDir(dir_.path().toStdString());
  QVERIFY(tcs::ExecSql(*db_, "DELETE FROM newdata"));
}

void CurveChartTest::CompareAll(CurveChart& chart, const std::vector<Row>& rows, int channels) {
  QCOMPARE(chart.SeriesCount(), channels);
  for (int n = 1; n <= channels; ++n) {
    const std::vector<Point> shown = Shown(chart, n);
    const std::vector<Point> expected = Expected(rows, n);
    QVERIFY2(shown == expected, qPrintable(QString("CH%1: %2 points shown, %3 expected")
                                               .arg(n)
                                               .arg(shown.size())
                                               .arg(expected.size())));
  }
}

void CurveChartTest::RebuildMakesOneGraphPerChannel() {
  const std::vector<Row> rows = MakeRows(0, 5);
  InsertAll(rows);
  CurveChart chart;
  chart.UseDatabase(*db_);
  QCOMPARE(chart.objectName(), QString("dbcht1"));
  QCOMPARE(chart.SeriesCount(), 0);

  QVERIFY(chart.RebuildSeries(8));
  CompareAll(chart, rows, 8);
  QCOMPARE(Shown(chart, 3).size(), size_t{4});  // the NULL is no point
  for (int i = 0; i < 8; ++i) {
    QCPGraph* g = chart.graph(i);
    QCOMPARE(g->name(), QString("CH%1").arg(i + 1));
    QCOMPARE(g->pen().width(), 2);
    QCOMPARE(g->lineStyle(), QCPGraph::lsLine);
    QCOMPARE(g->scatterStyle().shape(), QCPScatterStyle::ssNone);
    for (int j = 0; j < i; ++j) QVERIFY(g->pen().color() != chart.graph(j)->pen().color());
  }
  QCOMPARE(chart.yAxis->label(), QString("温度（℃）"));

  // A new test replaces every series; channels past the written ones have no points.
  QVERIFY(chart.RebuildSeries(16));
  QCOMPARE(chart.SeriesCount(), 16);
  QCOMPARE(chart.graph(15)->name(), QString("CH16"));
  QVERIFY(chart.graph(15)->data()->isEmpty());
  CompareAll(chart, rows, 16);
  QVERIFY(chart.RebuildSeries(0));
  QCOMPARE(chart.SeriesCount(), 0);
}

void CurveChartTest::RefreshAppendsExactlyTheNewRows() {
  std::vector<Row> rows = MakeRows(0, 3);
  InsertAll(rows);
  CurveChart chart;
  chart.UseDatabase(*db_);
  QVERIFY(chart.RebuildSeries(8));
  CompareAll(chart, rows, 8);

  const std::vector<Row> more = MakeRows(3, 4);
  InsertAll(more);
  Row gap{Time(7), std::vector<Reading>(8, 30.0)};
  gap.values[0].reset();
  Insert(*db_, gap);
  rows.insert(rows.end(), more.begin(), more.end());
  rows.push_back(gap);
  chart.Refresh();
  CompareAll(chart, rows, 8);
  chart.Refresh();  // nothing new: nothing added twice
  CompareAll(chart, rows, 8);

  // newdata emptied and refilled behind the chart's back: the curves start again.
  QVERIFY(tcs::ExecSql(*db_, "DELETE FROM newdata"));
  rows = MakeRows(100, 2);
  InsertAll(rows);
  chart.Refresh();
  CompareAll(chart, rows, 8);
}

void CurveChartTest::RebuildStopsAtTheFirstUnreadableChannel() {
  // A newdata of an older program with only three reading columns.
  QTemporaryDir other;
  tcs::SetAppDir(other.path().toStdString());
  tcs::Database other_db(tcs::DatabaseFileIn(tcs::AppDir()));
  QVERIFY(
      tcs::ExecSql(other_db, "CREATE TABLE newdata ([ID] INTEGER PRIMARY KEY, [dtime2] TimeStamp, "
                   "[val1] FLOAT, [val2] FLOAT, [val3] FLOAT)"));
  std::vector<Row> rows = {{Time(0), {1.0, 2.0, 3.0}}, {Time(1), {1.5, 2.5, 3.5}}};
  for (const Row& r : rows) Insert(other_db, r);

  CurveChart chart;
  chart.UseDatabase(other_db);
  QVERIFY(!chart.RebuildSeries(8));
  // CH4 was made before its query failed; CH5..CH8 never were.
  QCOMPARE(chart.SeriesCount(), 4);
  QCOMPARE(chart.graph(3)->name(), QString("CH4"));
  QVERIFY(chart.graph(3)->data()->isEmpty());
  for (int n = 1; n <= 3; ++n) QVERIFY(Shown(chart, n) == Expected(rows, n));

  // The channels that could be read keep being refreshed.
  const Row next{Time(2), {1.7, 2.7, 3.7}};
  Insert(other_db, next);
  rows.push_back(next);
  chart.Refresh();
  for (int n = 1; n <= 3; ++n) QVERIFY(Shown(chart, n) == Expected(rows, n));
  QVERIFY(chart.graph(3)->data()->isEmpty());
}

void CurveChartTest::LegendClickHidesAndShowsItsCurve() {
  InsertAll(MakeRows(0, 20));
  CurveChart chart;
  chart.UseDatabase(*db_);
  chart.resize(900, 600);
  chart.show();
  QVERIFY(QTest::qWaitForWindowExposed(&chart));
  QVERIFY(chart.RebuildSeries(8));
  chart.replot();
  SaveShot(&chart, "dbcht1");

  QCPPlottableLegendItem* item = chart.legend->itemWithPlottable(chart.graph(2));
  QVERIFY(item != nullptr);
  const QPoint at = item->rect().center();
  const QColor shown_text = item->textColor();
  QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, at);
  QVERIFY(!chart.graph(2)->visible());
  QVERIFY(item->textColor() != shown_text);
  for (int i : {0, 1, 3, 7}) QVERIFY(chart.graph(i)->visible());
  SaveShot(&chart, "dbcht1_ch3_hidden");

  QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, at, 600);
  QVERIFY(chart.graph(2)->visible());
  QCOMPARE(item->textColor(), shown_text);
}

void CurveChartTest::UserZoomIsKeptUntilResetView() {
  std::vector<Row> rows = MakeRows(0, 50);
  InsertAll(rows);
  CurveChart chart;
  chart.UseDatabase(*db_);
  chart.resize(900, 600);
  chart.show();
  QVERIFY(QTest::qWaitForWindowExposed(&chart));
  QVERIFY(chart.RebuildSeries(8));

  // Automatic scaling covers every point.
  QCOMPARE(chart.xAxis->range().lower, Epoch(Time(0)));
  QCOMPARE(chart.xAxis->range().upper, Epoch(Time(49)));
  QVERIFY(chart.yAxis->range().lower <= 21.0);
  QVERIFY(chart.yAxis->range().upper >= 28.0 + 4.9);

  // Without a zoom, a refresh follows the new points.
  const Row hot{Time(60), std::vector<Reading>(8, 100.0)};
  Insert(*db_, hot);
  chart.Refresh();
  QCOMPARE(chart.xAxis->range().upper, Epoch(Time(60)));
  QVERIFY(chart.yAxis->range().upper >= 100.0);
  QVERIFY(!chart.UserZoomed());

  // The mouse wheel zooms; later refreshes keep the user's view.
  const QPointF centre = chart.axisRect()->rect().center();
  QWheelEvent wheel(centre, chart.mapToGlobal(centre), QPoint(), QPoint(0, 240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&chart, &wheel);
  QVERIFY(chart.UserZoomed());
  const QCPRange zoomed_x = chart.xAxis->range();
  const QCPRange zoomed_y = chart.yAxis->range();
  QVERIFY(zoomed_x.size() < Epoch(Time(60)) - Epoch(Time(0)));
  const Row cold{Time(70), std::vector<Reading>(8, -50.0)};
  Insert(*db_, cold);
  chart.Refresh();
  QCOMPARE(chart.xAxis->range(), zoomed_x);
  QCOMPARE(chart.yAxis->range(), zoomed_y);

  chart.ResetView();
  QVERIFY(!chart.UserZoomed());
  QCOMPARE(chart.xAxis->range().upper, Epoch(Time(70)));
  QVERIFY(chart.yAxis->range().lower <= -50.0);
  QVERIFY(chart.yAxis->range().upper >= 100.0);

  // Dragging pans; a double click goes back to automatic scaling.
  const QPoint from = chart.axisRect()->rect().center();
  QTest::mousePress(&chart, Qt::LeftButton, Qt::NoModifier, from);
  QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(80, 40)),
                   chart.mapToGlobal(QPointF(from + QPoint(80, 40))), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&chart, &move);
  QTest::mouseRelease(&chart, Qt::LeftButton, Qt::NoModifier, from + QPoint(80, 40));
  QVERIFY(chart.UserZoomed());
  QVERIFY(chart.xAxis->range().upper != Epoch(Time(70)));
  QTest::mouseDClick(&chart, Qt::LeftButton, Qt::NoModifier, from);
  QVERIFY(!chart.UserZoomed());
  QCOMPARE(chart.xAxis->range().upper, Epoch(Time(70)));
}

void CurveChartTest::SixtyFourCurvesLookDifferent() {
  CurveChart chart;
  chart.UseDatabase(*db_);
  QVERIFY(chart.RebuildSeries(64));
  std::set<std::pair<QRgb, int>> looks;
  for (int i = 0; i < 64; ++i) {
    const QPen pen = chart.graph(i)->pen();
    QCOMPARE(pen.width(), 2);
    looks.insert({pen.color().rgb(), int(pen.style())});
  }
  QCOMPARE(looks.size(), size_t{64});
}

// Dark pixels inside the check box (its frame left out).
int InkInBox(CurveChart& chart, CheckLegendItem* item) {
  const QImage image = chart.grab().toImage();
  const QRect inside = item->CheckBoxRect().adjusted(2, 2, -2, -2);
  int ink = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (qGray(image.pixel(x, y)) < 128) ++ink;
    }
  }
  return ink;
}

void CurveChartTest::LegendCheckBoxShowsWhetherTheCurveIsShown() {
  InsertAll(MakeRows(0, 20));
  CurveChart chart;
  chart.UseDatabase(*db_);
  chart.resize(900, 600);
  chart.show();
  QVERIFY(QTest::qWaitForWindowExposed(&chart));
  QVERIFY(chart.RebuildSeries(8));
  QCOMPARE(chart.legend->itemCount(), 8);
  auto* item = qobject_cast<CheckLegendItem*>(chart.legend->itemWithPlottable(chart.graph(4)));
  QVERIFY(item != nullptr);
  QVERIFY(InkInBox(chart, item) > 3);  // ticked

  // A click on the box hides the curve and clears the tick; another shows both again.
  QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, item->CheckBoxRect().center());
  QVERIFY(!chart.graph(4)->visible());
  QCOMPARE(InkInBox(chart, item), 0);
  SaveShot(&chart, "dbcht1_ch5_unticked");
  QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, item->CheckBoxRect().center(), 600);
  QVERIFY(chart.graph(4)->visible());
  QVERIFY(InkInBox(chart, item) > 3);
}

void CurveChartTest::HoverTipNamesTheNearestCurve() {
  // Channel c reads 10 * c, far apart on the screen; channel 3 has a step at row 10.
  std::vector<Row> rows;
  for (int i = 0; i < 20; ++i) {
    Row r{Time(i), {}};
    for (int c = 1; c <= 4; ++c) r.values.push_back(10.0 * c);
    if (i >= 10) r.values[2] = 35.5;
    rows.push_back(r);
  }
  InsertAll(rows);
  CurveChart chart;
  chart.UseDatabase(*db_);
  chart.resize(900, 600);
  chart.show();
  QVERIFY(QTest::qWaitForWindowExposed(&chart));
  QVERIFY(chart.RebuildSeries(4));
  chart.replot();
  auto at = [&](int second, double value) {
    return QPoint(int(chart.xAxis->coordToPixel(Epoch(Time(second)))),
                  int(chart.yAxis->coordToPixel(value)));
  };
  QCOMPARE(chart.TipAt(at(12, 35.5) + QPoint(0, 3)), QString("CH3\n%1\n35.5").arg(Time(12)));
  QCOMPARE(chart.TipAt(at(5, 20)), QString("CH2\n%1\n20").arg(Time(5)));
  QVERIFY(chart.TipAt(at(5, 25)).isEmpty());  // between two curves, near neither
  chart.graph(1)->setVisible(false);
  QVERIFY(chart.TipAt(at(5, 20)).isEmpty());  // a hidden curve has no tip
}

void CurveChartTest::ZoomReadsTheVisibleRangeInFull() {
  // 3000 seconds, at most 32 buckets a curve.
  std::string values;
  for (int c = 1; c <= 8; ++c) values += ", (i % 97) * " + std::to_string(c) + " / 10.0";
  std::string columns = "dtime2";
  for (int c = 1; c <= 8; ++c) columns += ", val" + std::to_string(c);
  QVERIFY(tcs::ExecSql(*db_, 
      "WITH RECURSIVE seq(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM seq WHERE i < 2999) "
      "INSERT INTO newdata(" +
      columns +
      ") SELECT datetime('2024-03-01 10:00:00', '+' || i || "
      "' seconds')" +
      values + " FROM seq"));
  CurveChart chart;
  chart.UseDatabase(*db_);
  chart.SetMaxBuckets(32);
  chart.resize(900, 600);
  chart.show();
  QVERIFY(QTest::qWaitForWindowExposed(&chart));
  QVERIFY(chart.RebuildSeries(8));
  QVERIFY(chart.WaitForLoad());
  const int whole = chart.graph(0)->dataCount();
  QVERIFY(whole <= 4 * 32);

  // The user drags to twenty seconds of the middle: those are read again, every one of them.
  chart.xAxis->setRange(Epoch(Time(1500)), Epoch(Time(1520)));
  QVERIFY(chart.UserZoomed());
  QVERIFY(chart.WaitForLoad());
  int inside = 0;
  for (auto it = chart.graph(0)->data()->constBegin(); it != chart.graph(0)->data()->constEnd();
       ++it) {
    if (it->key >= Epoch(Time(1500)) && it->key <= Epoch(Time(1520))) {
      ++inside;
      const int second = int(it->key - Epoch(Time(0)));
      QCOMPARE(it->value, (second % 97) / 10.0);
    }
  }
  QCOMPARE(inside, 21);
  QCOMPARE(chart.xAxis->range().lower, Epoch(Time(1500)));  // the view stays where it is

  // Back to the whole range, bucketed as before.
  chart.ResetView();
  QVERIFY(chart.WaitForLoad());
  QCOMPARE(chart.graph(0)->dataCount(), whole);
}

void CurveChartTest::StrokesCoverEveryPoint() {
  // Dense noise (several points a pixel column), then sparse points far apart, then a gap.
  QVector<QPointF> line;
  for (int i = 0; i < 400; ++i) line.append(QPointF(10 + i * 0.25, 100 + ((i * 37) % 23)));
  for (int i = 0; i < 5; ++i) line.append(QPointF(120 + i * 40, 50 + i * 10));
  line.append(QPointF(qQNaN(), qQNaN()));
  line.append(QPointF(400, 10));
  line.append(QPointF(450, 20));
  const CurveGraph::Strokes s = CurveGraph::Split(line, {});
  auto on_stroke = [&](const QPointF& p) {
    for (const QRectF& r : s.spans) {
      if (std::floor(p.x()) == r.x() && p.y() >= r.top() - 1e-9 && p.y() <= r.bottom() + 1e-9) {
        return true;
      }
    }
    for (const QLineF& l : s.lines) {
      if (l.p1() == p || l.p2() == p) return true;
    }
    return false;
  };
  for (const QPointF& p : line) {
    if (!qIsNaN(p.x())) QVERIFY2(on_stroke(p), qPrintable(QString("%1,%2").arg(p.x()).arg(p.y())));
  }
  // One span per dense column, never a line within them; the sparse part is lines; nothing
  // crosses the gap.
  QCOMPARE(int(s.spans.size()), 100);
  QCOMPARE(int(s.lines.size()), 5 + 1);
  for (const QLineF& l : s.lines) QVERIFY(!(l.x1() < 400 && l.x2() >= 400));
}

void CurveChartTest::DashesAreCutAlongTheTimeAxis() {
  const QVector<QPointF> line = {QPointF(0, 5), QPointF(32, 5)};
  const CurveGraph::Strokes s = CurveGraph::Split(line, {10, 5});
  QCOMPARE(int(s.lines.size()), 3);  // 0-10, 15-25, 30-32
  QCOMPARE(s.lines[0], QLineF(0, 5, 10, 5));
  QCOMPARE(s.lines[1], QLineF(15, 5, 25, 5));
  QCOMPARE(s.lines[2], QLineF(30, 5, 32, 5));
  // Pixel columns in a gap of the pattern get no span.
  QVector<QPointF> dense;
  for (int i = 0; i < 60; ++i) dense.append(QPointF(i * 0.5, (i % 2) * 10));
  const CurveGraph::Strokes d = CurveGraph::Split(dense, {10, 5});
  for (const QRectF& r : d.spans) {
    QVERIFY2(std::fmod(r.x(), 15) < 10, qPrintable(QString::number(r.x())));
  }
  QVERIFY(d.spans.size() >= 18);
  QCOMPARE(CurveGraph::PatternOf(Qt::SolidLine).size(), size_t{0});
}

void CurveChartTest::SharedCanvasDrawsTheSamePicture() {
  const QImage together = DrawCurves(false);
  const QImage apart = DrawCurves(true);
  QCOMPARE(together.size(), apart.size());
  int differing = 0, last_curve = 0;
  const QRgb last_colour = QColor::fromHsv(11 * 30, 255, 200).rgb();
  for (int y = 0; y < together.height(); ++y) {
    for (int x = 0; x < together.width(); ++x) {
      if (together.pixel(x, y) != apart.pixel(x, y)) ++differing;
      if (together.pixel(x, y) == last_colour) ++last_curve;
    }
  }
  QCOMPARE(differing, 0);
  QVERIFY2(last_curve > 500, qPrintable(QString::number(last_curve)));  // the curves are drawn
}

void CurveChartTest::AutomaticScaleSpansTheShownCurves() {
  // CH3 has a NULL in row 1; CH8 (the highest) is hidden and no longer counts.
  const std::vector<Row> rows = MakeRows(0, 20);
  InsertAll(rows);
  CurveChart chart;
  chart.UseDatabase(*db_);
  QVERIFY(chart.RebuildSeries(8));
  chart.graph(7)->setVisible(false);
  chart.ResetView();
  const double lo = 21.0, hi = 27.0 + 1.9, pad = (hi - lo) * 0.05;
  QCOMPARE(chart.yAxis->range().lower, lo - pad);
  QCOMPARE(chart.yAxis->range().upper, hi + pad);
  QCOMPARE(chart.xAxis->range().lower, Epoch(Time(0)));
  QCOMPARE(chart.xAxis->range().upper, Epoch(Time(19)));

  // All shown readings equal: the axis still gets a range around them.
  for (int i = 0; i < 8; ++i) chart.graph(i)->setVisible(i == 0);
  chart.graph(0)->data()->clear();
  chart.graph(0)->addData(Epoch(Time(0)), 25.0);
  chart.graph(0)->addData(Epoch(Time(5)), 25.0);
  chart.ResetView();
  QVERIFY(chart.yAxis->range().size() > 0);
  QVERIFY(chart.yAxis->range().contains(25.0));
}

void CurveChartTest::LegendEntryFollowsItsNameAndFont() {
  CurveChart chart;
  chart.UseDatabase(*db_);
  chart.resize(900, 600);
  QVERIFY(chart.RebuildSeries(2));
  chart.replot();
  QCPAbstractLegendItem* item = chart.legend->itemWithPlottable(chart.graph(0));
  QVERIFY(item != nullptr);
  const QSize before = item->minimumOuterSizeHint();
  QCOMPARE(item->minimumOuterSizeHint(), before);
  chart.graph(0)->setName("CH1 a much longer name");
  const QSize longer = item->minimumOuterSizeHint();
  QVERIFY(longer.width() > before.width());
  QFont big = item->font();
  big.setPointSize(big.pointSize() * 2);
  item->setFont(big);
  QVERIFY(item->minimumOuterSizeHint().height() > longer.height());
  chart.replot();
  QVERIFY(item->outerRect().width() >= longer.width());
}

// The legend as the chart shows it.
QImage LegendPicture(CurveChart& chart) {
  chart.replot();
  return chart.grab(chart.legend->outerRect()).toImage();
}

void CurveChartTest::LegendEntryIsDrawnAgainWhenItsLookChanges() {
  // Entries that changed name, colour, shown state and selection after they were drawn must
  // look as new entries in that state do.
  InsertAll(MakeRows(0, 5));
  const QStringList names = {"CH1 绕组U", "", "CH3 轴承（驱动端）"};
  auto change = [&](CurveChart& chart) {
    chart.SetChannelNames(names);
    chart.graph(1)->setPen(QPen(QColor(0x20, 0x80, 0x20), 2, Qt::DashLine));
    chart.ShowAllCurves(false);
    chart.ShowAllCurves(true);
    QCPPlottableLegendItem* third = chart.legend->itemWithPlottable(chart.graph(2));
    third->plottable()->setVisible(false);
    third->setTextColor(QColor(0xA0, 0xA0, 0xA0));
  };
  auto select_fourth = [](CurveChart& chart) {
    chart.legend->itemWithPlottable(chart.graph(3))->setSelected(true);
  };
  auto start = [](CurveChart& chart) {
    chart.resize(900, 600);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    QVERIFY(chart.RebuildSeries(4));
    QVERIFY(chart.WaitForLoad());
  };
  CurveChart drawn_before;
  drawn_before.UseDatabase(*db_);
  start(drawn_before);
  const QImage before = LegendPicture(drawn_before);
  change(drawn_before);
  select_fourth(drawn_before);
  const QImage after = LegendPicture(drawn_before);
  QVERIFY(after != before);

  CurveChart fresh;
  fresh.UseDatabase(*db_);
  start(fresh);
  change(fresh);
  fresh.SetChannelsInTable(QVector<bool>(4, true));  // new entries, in the curves' state
  select_fourth(fresh);
  QCOMPARE(LegendPicture(fresh), after);

  // Back to the first look: the first picture again.
  drawn_before.SetChannelNames({});
  drawn_before.graph(1)->setPen(tcs::ui::ChannelPen(1));
  drawn_before.ShowAllCurves(true);
  drawn_before.legend->itemWithPlottable(drawn_before.graph(3))->setSelected(false);
  QCOMPARE(LegendPicture(drawn_before), before);
}

void CurveChartTest::LongNamesAreCutToKeepTheLegendBesideThePlot() {
  QStringList names;
  for (int c = 1; c <= 64; ++c) names << QString("CH%1 驱动端轴承外圈温度测点第%1号").arg(c);
  CurveChart chart;
  chart.UseDatabase(*db_);
  chart.resize(900, 600);
  chart.show();
  QVERIFY(QTest::qWaitForWindowExposed(&chart));
  QVERIFY(chart.RebuildSeries(64));
  QVERIFY(chart.WaitForLoad());
  chart.replot();
  const int unnamed_width = chart.legend->outerRect().width();
  for (int i = 0; i < 64; ++i) {
    QVERIFY(!qobject_cast<CheckLegendItem*>(chart.legend->item(i))->NameCut());
  }

  chart.SetChannelNames(names);
  chart.replot();
  // The plot keeps more than half of the chart; every entry keeps its channel number.
  QVERIFY2(chart.legend->outerRect().width() <= chart.width() / 2,
           qPrintable(QString::number(chart.legend->outerRect().width())));
  QVERIFY(chart.legend->outerRect().width() > unnamed_width);
  int cut = 0;
  for (int i = 0; i < 64; ++i) {
    auto* item = qobject_cast<CheckLegendItem*>(chart.legend->item(i));
    QVERIFY(item->ShownName().startsWith(QString("CH%1").arg(i + 1)));
    if (!item->NameCut()) continue;
    ++cut;
    QVERIFY(item->ShownName().endsWith(QChar(0x2026)));
    // The entry's tip is the whole name.
    QCOMPARE(chart.TipAt(item->outerRect().center()), names[i]);
  }
  QCOMPARE(cut, 64);

  // Room enough: whole names, and no tip over the legend.
  chart.resize(4000, 600);
  QTest::qWait(0);
  chart.replot();
  auto* first = qobject_cast<CheckLegendItem*>(chart.legend->item(0));
  QCOMPARE(first->ShownName(), names[0]);
  QVERIFY(chart.TipAt(first->outerRect().center()).isEmpty());
}

void CurveChartTest::HoverTipFindsAOneRowSpikeOnALongCurve() {
  // 200,000 rows a second apart reading about 20 degrees; one row of 900 in the middle. A
  // bucket holds over a hundred rows, and a pixel several buckets.
  constexpr int kRows = 200000, kSpike = 100003;
  QVERIFY(tcs::ExecSql(*db_, 
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(kRows - 1) +
      ") INSERT INTO newdata(dtime2, val1) SELECT strftime('%Y-%m-%d %H:%M:%S', "
      "'2024-03-01 10:00:00', '+' || i || ' seconds'), CASE WHEN i = " +
      std::to_string(kSpike) + " THEN 900 ELSE 19.9 + (i % 7) * 0.01 END FROM n"));
  CurveChart chart;
  chart.UseDatabase(*db_);
  chart.resize(900, 600);
  chart.show();
  QVERIFY(QTest::qWaitForWindowExposed(&chart));
  chart.RebuildSeries(1);
  QVERIFY(chart.WaitForLoad(60000));
  chart.replot();
  QVERIFY(chart.Data().WidestBucket() >= 64);
  const double spike_x = Epoch(Time(kSpike));
  const QPoint top(qRound(chart.xAxis->coordToPixel(spike_x)),
                   qRound(chart.yAxis->coordToPixel(900)));
  const QString want = QString("CH1\n%1\n900").arg(Time(kSpike));
  // On the top of the spike, and a few pixels beside it either way.
  for (int dx : {0, 3, -3, 5}) {
    QCOMPARE(chart.TipAt(top + QPoint(dx, 2)), want);
  }
  // Along the flat part the tip names a reading of the flat part near the mouse.
  const QPoint flat(top.x() - 200, qRound(chart.yAxis->coordToPixel(19.93)));
  const QString tip = chart.TipAt(flat);
  QVERIFY2(tip.startsWith("CH1\n") && tip.section('\n', 2).toDouble() < 20, qPrintable(tip));
  const double tip_x = Epoch(tip.section('\n', 1, 1));
  QVERIFY(qAbs(chart.xAxis->coordToPixel(tip_x) - flat.x()) <= 8);
}

void CurveChartTest::LiveCurveBreaksWhereReadingsAreMissing() {
  // Readings at 1 s; the instrument away for 8 s after row 9.
  std::vector<Row> rows = MakeRows(0, 10);
  for (const Row& r : MakeRows(18, 5)) rows.push_back(r);
  InsertAll(rows);
  CurveChart chart;
  chart.UseDatabase(*db_);
  chart.resize(900, 600);
  chart.SetLiveInterval(1);
  QVERIFY(chart.RebuildSeries(8));
  auto breaks = [&chart](int n) {
    QStringList after;
    const auto data = chart.graph(n - 1)->data();
    for (auto it = data->constBegin(); it != data->constEnd(); ++it) {
      if (std::isnan(it->value) && it != data->constBegin()) {
        after << QDateTime::fromSecsSinceEpoch(qint64((it - 1)->key)).toString("hh:mm:ss");
      }
    }
    return after;
  };
  QCOMPARE(breaks(1), QStringList{"10:00:09"});
  // A refresh that brings rows after another gap breaks there too, keeping the first break.
  InsertAll(MakeRows(40, 3));
  chart.Refresh();
  QVERIFY(chart.WaitForLoad());
  QCOMPARE(breaks(1), (QStringList{"10:00:09", "10:00:22"}));
  // The break is a gap in the drawn line: nothing is drawn halfway between 10:00:09 and 18.
  chart.replot();
  const QImage image = chart.toPixmap().toImage();
  const int x = qRound(chart.xAxis->coordToPixel((Epoch(Time(9)) + Epoch(Time(18))) / 2));
  const QColor pen = chart.graph(0)->pen().color();
  for (int y = chart.axisRect()->top(); y < chart.axisRect()->bottom(); ++y) {
    QVERIFY2(image.pixelColor(x, y) != pen, qPrintable(QString("y %1").arg(y)));
  }
}

void CurveChartTest::LoneReadingsGetADot() {
  // A point with a break or the line's end on both sides, whatever the pattern; none for a
  // point that a line reaches, nor for a column of several points.
  const double nan = qQNaN();
  const QVector<QPointF> line = {QPointF(5, 50),    QPointF(nan, nan), QPointF(20, 10),
                                 QPointF(30, 12),   QPointF(nan, nan), QPointF(40, 30),
                                 QPointF(nan, nan), QPointF(50.2, 7),  QPointF(50.6, 9),
                                 QPointF(nan, nan), QPointF(70, 3)};
  for (const std::vector<double>& pattern : {std::vector<double>{}, std::vector<double>{3, 4}}) {
    const CurveGraph::Strokes s = CurveGraph::Split(line, pattern);
    QCOMPARE(s.dots, (std::vector<QPointF>{QPointF(5, 50), QPointF(40, 30), QPointF(70, 3)}));
  }
  QVERIFY(CurveGraph::Split({QPointF(8, 8)}, {}).dots == std::vector<QPointF>{QPointF(8, 8)});
  QVERIFY(CurveGraph::Split({QPointF(8, 8), QPointF(9, 9)}, {}).dots.empty());

  // Drawn by the fast way (a wide pen) and by QCPGraph's (a thin one) alike.
  for (double width : {2.0, 1.0}) {
    QCustomPlot plot;
    plot.resize(300, 200);
    plot.setNotAntialiasedElements(QCP::aeAll);
    auto* graph = new CurveGraph(plot.xAxis, plot.yAxis);
    graph->setPen(QPen(QColor(0xE6, 0x19, 0x4B), width));
    graph->setData({0, 1, 2, 5, 8, 9}, {1, 1, nan, 5, nan, 1}, true);
    plot.xAxis->setRange(-1, 10);
    plot.yAxis->setRange(0, 10);
    plot.replot();
    const QImage image = plot.toPixmap().toImage();
    const QPoint p(qRound(plot.xAxis->coordToPixel(5)), qRound(plot.yAxis->coordToPixel(5)));
    QVERIFY2(image.pixelColor(p) == graph->pen().color(), qPrintable(QString::number(width)));
  }
}

void CurveChartTest::LoneReadingIsDrawnAndHasATip() {
  // CH1 reads 20 at seconds 0-9 and 30-39 and 25 alone at 20 (an intermittent thermocouple);
  // CH2 has one reading in all, 30 at second 20. The live test and the history alike.
  struct Case {
    const char* name;
    const char* table;
    const char* time_column;
  } cases[] = {{"live", "newdata", "dtime2"}, {"history", "olddata", "dtime"}};
  for (const Case& c : cases) {
    QVERIFY(tcs::ExecSql(*db_, std::string("DELETE FROM ") + c.table));
    for (int i = 0; i < 40; ++i) {
      if (i > 9 && i < 30 && i != 20) continue;
      const std::string v1 = i == 20 ? "25" : "20";
      const std::string v2 = i == 20 ? "30" : "NULL";
      QVERIFY(tcs::ExecSql(*db_, std::string("INSERT INTO ") + c.table + "(" + c.time_column +
                           ", val1, val2) VALUES('" + Time(i).toStdString() + "', " + v1 + ", " +
                           v2 + ")"));
    }
    CurveChart chart;
    chart.UseDatabase(*db_);
    chart.resize(900, 600);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.SetLiveInterval(1);
    if (std::string(c.table) == "newdata") {
      QVERIFY(chart.RebuildSeries(2));
    } else {
      QVERIFY(chart.ShowHistory(2, Time(0).toStdString(), Time(59).toStdString()));
    }
    QVERIFY(chart.WaitForLoad());
    chart.replot();
    const QImage image = chart.toPixmap().toImage();
    SaveShot(&chart, QString("chart_lone_%1").arg(c.name));
    auto at = [&](int second, double value) {
      return QPoint(qRound(chart.xAxis->coordToPixel(Epoch(Time(second)))),
                    qRound(chart.yAxis->coordToPixel(value)));
    };
    struct Lone {
      int channel;
      double value;
    } lone[] = {{1, 25}, {2, 30}};
    for (const Lone& l : lone) {
      const QColor pen = chart.graph(l.channel - 1)->pen().color();
      const QPoint p = at(20, l.value);
      // The dot: the curve's colour at the reading and a couple of pixels around it.
      for (const QPoint d : {QPoint(0, 0), QPoint(2, 0), QPoint(-2, 0), QPoint(0, 2), QPoint(0, -2)}) {
        QVERIFY2(image.pixelColor(p + d) == pen,
                 qPrintable(QString("%1 CH%2 at %3,%4").arg(c.name).arg(l.channel)
                                .arg(d.x()).arg(d.y())));
      }
      QCOMPARE(chart.TipAt(p + QPoint(2, 1)),
               QString("CH%1\n%2\n%3").arg(l.channel).arg(Time(20)).arg(l.value));
    }
    // Nothing joins it to its neighbours: halfway to them the line is broken.
    const QColor pen = chart.graph(0)->pen().color();
    for (int second : {14, 25}) {
      const int x = at(second, 20).x();
      for (int y = chart.axisRect()->top(); y < chart.axisRect()->bottom(); ++y) {
        QVERIFY2(image.pixelColor(x, y) != pen, qPrintable(QString("%1 s %2").arg(second).arg(y)));
      }
    }
  }
}

void CurveChartTest::ZoomAtTheNewestReadingFollowsIt() {
  InsertAll(MakeRows(0, 60));
  CurveChart chart;
  chart.UseDatabase(*db_);
  chart.resize(900, 600);
  chart.show();
  QVERIFY(QTest::qWaitForWindowExposed(&chart));
  QVERIFY(chart.RebuildSeries(8));
  QVERIFY(!chart.ZoomMark()->visible());
  // The user zooms on the last 20 seconds: the newest reading at the right edge.
  chart.xAxis->setRange(Epoch(Time(40)), Epoch(Time(59)));
  QVERIFY(chart.UserZoomed());
  chart.replot();
  QVERIFY(chart.ZoomMark()->visible());
  InsertAll(MakeRows(60, 5));
  chart.Refresh();
  QVERIFY(chart.WaitForLoad());
  QCOMPARE(chart.xAxis->range().upper, Epoch(Time(64)));
  QCOMPARE(chart.xAxis->range().lower, Epoch(Time(45)));
  QVERIFY(chart.UserZoomed());
  QVERIFY(chart.ZoomMark()->visible());
  SaveShot(&chart, "chart_zoomed");

  // A view of the past stays where it is, marked as zoomed.
  chart.xAxis->setRange(Epoch(Time(10)), Epoch(Time(20)));
  InsertAll(MakeRows(65, 5));
  chart.Refresh();
  QVERIFY(chart.WaitForLoad());
  QCOMPARE(chart.xAxis->range(), QCPRange(Epoch(Time(10)), Epoch(Time(20))));
  QVERIFY(chart.ZoomMark()->visible());

  // The way back ends the zoom and the mark.
  chart.ResetView();
  QVERIFY(!chart.ZoomMark()->visible());
  QCOMPARE(chart.xAxis->range().upper, Epoch(Time(69)));
}

void CurveChartTest::EmptyChartHasNoTimeAxisAndNoLegend() {
  CurveChart chart;
  chart.UseDatabase(*db_);
  chart.resize(900, 600);
  chart.replot();
  QVERIFY(chart.xAxis->tickVectorLabels().isEmpty());
  QVERIFY(chart.xAxis->label().isEmpty());
  QVERIFY(!chart.legend->visible());
  // Curves without readings: still no dates, and the legend lists the curves.
  QVERIFY(chart.RebuildSeries(8));
  chart.replot();
  QVERIFY(chart.xAxis->tickVectorLabels().isEmpty());
  QVERIFY(chart.legend->visible());
  // With readings the time labels appear, the shared date once beside the axis.
  InsertAll(MakeRows(0, 30));
  chart.Refresh();
  QVERIFY(chart.WaitForLoad());
  chart.replot();
  chart.replot();
  QVERIFY(!chart.xAxis->tickVectorLabels().isEmpty());
  QCOMPARE(chart.xAxis->label(), QString("2024-03-01"));
  for (const QString& label : chart.xAxis->tickVectorLabels()) QVERIFY(!label.contains("1970"));
}

void CurveChartTest::DeletedHistoryIsCleared() {
  QVERIFY(tcs::ExecSql(*db_, "DELETE FROM olddata"));
  for (int i = 0; i < 10; ++i) {
    QVERIFY(tcs::ExecSql(*db_, "INSERT INTO olddata(dtime, val1) VALUES('" + Time(i).toStdString() +
                         "', 20)"));
  }
  InsertAll(MakeRows(0, 10));
  CurveChart chart;
  chart.UseDatabase(*db_);
  chart.resize(900, 600);
  // A live chart is not touched by the deletion of the history.
  QVERIFY(chart.RebuildSeries(8));
  chart.HistoryDeleted();
  QCOMPARE(chart.SeriesCount(), 8);
  QVERIFY(chart.ShowHistory(8, Time(0).toStdString(), Time(9).toStdString()));
  QVERIFY(chart.WaitForLoad());
  QCOMPARE(chart.graph(0)->dataCount(), 10);
  QVERIFY(tcs::ExecSql(*db_, "DELETE FROM olddata"));
  chart.HistoryDeleted();
  QCOMPARE(chart.SeriesCount(), 0);
  chart.replot();
  QVERIFY(chart.xAxis->tickVectorLabels().isEmpty());
  QVERIFY(!chart.legend->visible());
}

void CurveChartTest::EmptyHistoryQuerySaysSo() {
  QVERIFY(tcs::ExecSql(*db_, "DELETE FROM olddata"));
  for (int i = 0; i < 10; ++i) {
    QVERIFY(tcs::ExecSql(*db_, "INSERT INTO olddata(dtime, val1, val2) VALUES('" +
                         Time(i).toStdString() + "', 20, NULL)"));
  }
  InsertAll(MakeRows(0, 10));
  CurveChart chart;
  chart.UseDatabase(*db_);
  chart.resize(900, 600);
  chart.show();
  QVERIFY(QTest::qWaitForWindowExposed(&chart));
  const QCPItemText* mark = chart.NoHistoryMark();
  QCOMPARE(mark->text(), QString("所选时间范围内没有历史记录"));
  struct Case {
    const char* name;
    std::string start, end;
    bool said;
  } cases[] = {
      {"a day before", "2024-02-29 00:00:00", "2024-02-29 23:59:59", true},
      {"the readings' day", "2024-03-01 00:00:00", "2024-03-01 23:59:59", false},
      {"the same day, after them", Time(20).toStdString(), Time(30).toStdString(), true},
  };
  for (const Case& c : cases) {
    QVERIFY(chart.ShowHistory(2, c.start, c.end));
    QVERIFY(chart.WaitForLoad());
    chart.replot();
    QVERIFY2(mark->visible() == c.said, c.name);
    QVERIFY2(chart.yAxis->tickLabels() == !c.said, c.name);  // no numbers of the chart before
    if (c.said) {
      SaveShot(&chart, "chart_no_history");
      // In the middle of the plot, where the blank axes are.
      QVERIFY(chart.axisRect()->rect().contains(mark->position->pixelPosition().toPoint()));
    }
  }
  // Said after an empty query only: not for the running test, nor once the history is gone.
  QVERIFY(chart.ShowHistory(2, "2023-01-01 00:00:00", "2023-01-01 00:00:01"));
  QVERIFY(chart.WaitForLoad());
  QVERIFY(mark->visible());
  chart.HistoryDeleted();
  QVERIFY(!mark->visible());
  QVERIFY(tcs::ExecSql(*db_, "DELETE FROM newdata"));
  QVERIFY(chart.RebuildSeries(2));
  QVERIFY(chart.WaitForLoad());
  QVERIFY(!mark->visible());
}

void CurveChartTest::ShowAllAndHideAll() {
  InsertAll(MakeRows(0, 10));
  CurveChart chart;
  chart.UseDatabase(*db_);
  chart.resize(900, 600);
  QVERIFY(chart.RebuildSeries(8));
  chart.ShowAllCurves(false);
  for (int n = 1; n <= 8; ++n) QVERIFY(!chart.ChannelShown(n));
  chart.ShowAllCurves(true);
  for (int n = 1; n <= 8; ++n) QVERIFY(chart.ChannelShown(n));
  // A curve hidden by hand is shown again.
  chart.graph(2)->setVisible(false);
  chart.ShowAllCurves(true);
  QVERIFY(chart.ChannelShown(3));
}

void CurveChartTest::ChannelsLeftOutOfTheTableHaveNoCurveNorEntry() {
  InsertAll(MakeRows(0, 10));
  CurveChart chart;
  chart.UseDatabase(*db_);
  chart.resize(900, 600);
  QVector<bool> table(64, true);
  table[1] = false;  // CH2
  table[5] = false;  // CH6
  chart.SetChannelsInTable(table);
  QVERIFY(chart.RebuildSeries(8));
  QCOMPARE(chart.SeriesCount(), 8);  // the readings are still read, by channel
  QCOMPARE(chart.legend->itemCount(), 6);
  for (int n : {2, 6}) {
    QVERIFY(!chart.ChannelShown(n));
    QVERIFY(chart.legend->itemWithPlottable(chart.graph(n - 1)) == nullptr);
  }
  // The legend keeps channel order.
  QCOMPARE(qobject_cast<QCPPlottableLegendItem*>(chart.legend->item(1))->plottable(),
           static_cast<QCPAbstractPlottable*>(chart.graph(2)));
  // "全部显示" is about the curves the table shows; the tip and the scale ignore the others.
  chart.ShowAllCurves(true);
  QVERIFY(!chart.ChannelShown(2));
  QVERIFY(chart.ChannelShown(3));
  chart.ShowAllCurves(false);
  QVERIFY(!chart.ChannelShown(1));

  // The user's own choice stays for the curves still in the table; one taken back is shown.
  chart.ShowAllCurves(true);
  chart.graph(2)->setVisible(false);  // CH3 unticked by hand
  table[1] = true;
  table[7] = false;  // CH8 out
  chart.SetChannelsInTable(table);
  QVERIFY(chart.ChannelShown(2));
  QVERIFY(!chart.ChannelShown(3));
  QVERIFY(!chart.ChannelShown(8));
  QVERIFY(chart.ChannelShown(1));
  QCOMPARE(chart.legend->itemCount(), 6);
  auto* ch3 = qobject_cast<CheckLegendItem*>(chart.legend->itemWithPlottable(chart.graph(2)));
  QVERIFY(ch3 != nullptr);
  QVERIFY(ch3->textColor() != QColor(Qt::black));  // greyed as unticked

  // A new source (the history, a rebuild) keeps the table's choice.
  QVERIFY(chart.RebuildSeries(8));
  QVERIFY(!chart.ChannelShown(6));
  QVERIFY(!chart.ChannelShown(8));
  QVERIFY(chart.ChannelShown(3));

  // Every channel left out: no legend at all.
  chart.SetChannelsInTable(QVector<bool>(64, false));
  QCOMPARE(chart.legend->itemCount(), 0);
  QVERIFY(!chart.legend->visible());
  for (int n = 1; n <= 8; ++n) QVERIFY(!chart.ChannelShown(n));
}

QTEST_MAIN(CurveChartTest)
#include "curve_chart_test.moc"
