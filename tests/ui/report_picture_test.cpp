// The report's picture of the curves: drawn off screen at the fixed size from the source's own
// rows, whatever the chart on screen shows; a legend without check boxes that leaves the plot
// two thirds of the width with 64 channels; time labels that never overlap.
#include "ui/report_picture.h"

#include <QDateTime>
#include <QTabWidget>
#include <QtTest>
#include <memory>
#include <string>

#include "chart/chart_source.h"
#include "store/database.h"
#include "tests/core/db_helpers.h"
#include "tests/ui/program_folder.h"
#include "ui/chart_picture.h"
#include "ui/curve_chart.h"
#include "ui/curve_chart_look.h"
#include "ui/frm_main.h"

using tcs::ui::CurveChart;
using tcs::ui::kReportPictureSize;
using tcs::ui::RenderReportPicture;
using tcs::ui::ReportChannel;
using tcs::ui::ReportPicture;

namespace {

// Names run CH1 to CH<count> and every entry starts shown, so the entry at index i is CH(i+1); the
// tests hide channels by clearing shown on entries from this list.
std::vector<ReportChannel> Channels(int count) {
  std::vector<ReportChannel> channels;
  for (int n = 1; n <= count; ++n) channels.push_back({QString("CH%1").arg(n), true});
  return channels;
}

// Rows every second from start on, channel c reading 20 + c + a slow wave.
void InsertRows(tcs::Database& db, const char* table, const char* time_column, const QString& start, int count,
                int channels) {
  // The time column comes first, then val1 to val<channels>; the SELECT builds its values in the
  // same order so that each value lands in its column.
  std::string columns = time_column;
  // The row at step i is stamped start plus i seconds; with count 3600 the last row falls 59:59
  // after start.
  std::string values = std::string("strftime('%Y-%m-%d %H:%M:%S', '") + start.toStdString() +
                       "', '+' || i || ' seconds')";
  for (int c = 1; c <= channels; ++c) {
    columns += ",val" + std::to_string(c);
    // Channel c reads 20 + c plus a sawtooth that repeats every 97 rows, so CH1 runs from 21 up to
    // 21 + 9.6 = 30.6.
    values += "," + std::to_string(20 + c) + " + (i % 97) * 0.1";
  }
  // The recursive CTE counts i from 0 to count - 1, so it gives count rows. Its seed row 0 is
  // produced even when count is 0, so at least one row is always inserted.
  QVERIFY(tcs::ExecSql(db, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                       std::to_string(count - 1) + ") INSERT INTO " + table + "(" + columns +
                       ") SELECT " + values + " FROM n"));
}

// Pixels of the check boxes' frame colour within a rectangle.
int FramePixels(const QImage& image, const QRect& area) {
  int n = 0;
  // Shrinking the area by 2 pixels on each side leaves out the area's own border, and clipping to
  // the image keeps pixel() inside it.
  const QRect r = area.adjusted(2, 2, -2, -2) & image.rect();
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      // Only exact matches of this grey count, so antialiased edges of a frame add nothing.
      if (image.pixel(x, y) == qRgb(0x40, 0x40, 0x40)) ++n;
    }
  }
  return n;
}

void SaveShot(const QImage& image, const QString& name) {
  // Pictures are written only when TCSCAN_SHOT_DIR is set; otherwise they are dropped.
  const QString dir = qEnvironmentVariable("TCSCAN_SHOT_DIR");
  if (!dir.isEmpty()) image.save(dir + "/" + name + ".png");
}

}  // namespace

class ReportPictureTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test slot, so every test gets a fresh folder and bench, and earlier rows and
  // dropped tables do not carry over.
  void init() { QVERIFY(tcs::test::StartProgramFolder(&dir_, &bench_)); }
  void FixedSizeIsTheChartInADefaultWindow();
  void SixtyFourChannelsLeaveThePlotTwoThirds();
  void TimeLabelsNeverOverlap();
  void PictureIsTheCurrentTestAfterAHistoryQuery();
  void LoneReadingIsADot();
  void UnreadableSourceGivesAnError();

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<tcs::Bench> bench_;
};

void ReportPictureTest::FixedSizeIsTheChartInADefaultWindow() {
  tcs::ui::MainWindow w(*bench_);
  w.resize(1590, 950);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  // Page 2 shows the chart; processing events lets the layout apply before the sizes are compared.
  w.Pages()->setCurrentIndex(2);
  QCoreApplication::processEvents();
  QCOMPARE(w.size(), QSize(1590, 950));
  QCOMPARE(w.Chart()->size(), kReportPictureSize);
}

void ReportPictureTest::SixtyFourChannelsLeaveThePlotTwoThirds() {
  InsertRows(bench_->Db(), "newdata", "dtime2", "2024-03-05 09:00:00", 3600, 64);
  const ReportPicture picture =
      RenderReportPicture(tcs::ChartSource::Current(bench_->Db(), 1), Channels(64));
  QVERIFY2(!picture.image.isNull(), qPrintable(picture.error));
  SaveShot(picture.image, "report_picture_64");
  QCOMPARE(picture.image.size(), kReportPictureSize);
  QVERIFY(picture.legend_area.isValid());
  // With width W, the legend may take at most W/3, and the plot must take at least 2W/3.
  QVERIFY2(picture.legend_area.width() * 3 <= kReportPictureSize.width(),
           qPrintable(QString::number(picture.legend_area.width())));
  QVERIFY(picture.plot_area.width() * 3 >= kReportPictureSize.width() * 2);
  QVERIFY(!picture.plot_area.intersects(picture.legend_area));

  // No check boxes: the chart on screen draws a framed box per entry, the picture none.
  CurveChart chart;
  chart.UseDatabase(bench_->Db());
  chart.resize(kReportPictureSize);
  chart.show();
  QVERIFY(QTest::qWaitForWindowExposed(&chart));
  // This builds 64 series on the on-screen chart so that its legend holds the same number of
  // entries as the picture's.
  QVERIFY(chart.RebuildSeries(64));
  QVERIFY(chart.WaitForLoad());
  chart.replot();
  const QImage screen = chart.toPixmap().toImage();
  const int boxed = FramePixels(screen, chart.legend->outerRect());
  // More than 20 frame pixels per entry, over 1280 in all, show that the screen legend draws its
  // boxes.
  QVERIFY2(boxed > 64 * 20, qPrintable(QString::number(boxed)));
  const int framed = FramePixels(picture.image, picture.legend_area);
  // The picture's legend must hold less than a twentieth of the screen's frame pixels.
  QVERIFY2(framed * 20 < boxed, qPrintable(QString::number(framed)));
  // Hidden channels are left out of the picture and its legend.
  std::vector<ReportChannel> some = Channels(64);
  // Indices from 8 on are hidden, which leaves CH1 to CH8.
  for (size_t i = 8; i < some.size(); ++i) some[i].shown = false;
  const ReportPicture eight = RenderReportPicture(tcs::ChartSource::Current(bench_->Db(), 1), some);
  QVERIFY(eight.legend_area.width() < picture.legend_area.width());
  QVERIFY(eight.legend_area.height() < picture.legend_area.height());
}

void ReportPictureTest::TimeLabelsNeverOverlap() {
  struct Case {
    const char* start;
    int seconds;
    // The date is empty when the rows cross midnight, because the ticks then share no single date.
    const char* axis_label;  // the date all ticks share
  } cases[] = {
      {"2024-03-05 09:00:00", 50, "2024-03-05"},
      {"2024-03-05 09:00:00", 4 * 3600, "2024-03-05"},
      {"2024-03-05 20:00:00", 9 * 3600, ""},  // across midnight: dates on the labels
  };
  for (const Case& c : cases) {
    // Clearing the table first makes each case see only its own rows.
    QVERIFY(tcs::ExecSql(bench_->Db(), "DELETE FROM newdata"));
    InsertRows(bench_->Db(), "newdata", "dtime2", c.start, c.seconds, 8);
    // Each case is drawn at the fixed size and again at 640x480, where labels have less room.
    for (QSize size : {kReportPictureSize, QSize(640, 480)}) {
      const ReportPicture picture = RenderReportPicture(tcs::ChartSource::Current(bench_->Db(), 1), Channels(8),
                                                        size);
      QVERIFY(!picture.image.isNull());
      QCOMPARE(picture.image.size(), size);
      QCOMPARE(picture.time_axis_label, QString(c.axis_label));
      QVERIFY2(picture.time_labels.size() >= 3,
               qPrintable(QString::number(picture.time_labels.size())));
      for (int k = 1; k < picture.time_labels.size(); ++k) {
        // A strict less-than means labels that only touch also fail.
        QVERIFY2(picture.time_labels[k - 1].right() < picture.time_labels[k].left(),
                 qPrintable(QString("%1 s at %2 wide: label %3").arg(c.seconds).arg(size.width())
                                .arg(k)));
      }
      SaveShot(picture.image, QString("report_labels_%1_%2").arg(c.seconds).arg(size.width()));
    }
  }
}

void ReportPictureTest::PictureIsTheCurrentTestAfterAHistoryQuery() {
  InsertRows(bench_->Db(), "newdata", "dtime2", "2024-03-05 09:00:00", 600, 8);
  // Older rows go into olddata, which the history query shows; newdata keeps the current test.
  InsertRows(bench_->Db(), "olddata", "dtime", "2023-01-10 12:00:00", 600, 8);
  CurveChart chart;
  chart.UseDatabase(bench_->Db());  // never opened: its default size
  QVERIFY(chart.ShowHistory(8, "2023-01-10 00:00:00", "2023-01-10 23:59:59"));
  QVERIFY(chart.WaitForLoad());
  chart.graph(2)->setVisible(false);  // hidden by the user
  // Visibility is read from the chart's graphs, so hiding graph 2 marks CH3 as not shown.
  const std::vector<ReportChannel> channels = tcs::ui::ReportChannelsOf(chart, 8);
  QCOMPARE(channels[2].shown, false);
  QCOMPARE(channels[1].shown, true);
  QCOMPARE(channels[7].name, QString("CH8"));

  const QString path = dir_->filePath("TmpLine.jpg");
  QString error;
  QVERIFY(tcs::ui::SaveTestReportPicture(bench_->Db(), chart, 8, path, &error));
  QImage saved;
  // The format is forced to BMP, because the .jpg name would otherwise decide how the file is
  // read.
  QVERIFY(saved.load(path, "BMP"));
  QCOMPARE(saved.size(), kReportPictureSize);
  // The current test's rows, not the history on screen.
  const ReportPicture picture = RenderReportPicture(tcs::ChartSource::Current(bench_->Db(), 1), channels);
  QCOMPARE(picture.time_axis_label, QString("2024-03-05"));
  // Converting to RGB32 lets the loaded file be compared pixel by pixel with a fresh render of
  // newdata.
  QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), picture.image);
}

void ReportPictureTest::LoneReadingIsADot() {
  // CH1 reads 20 at seconds 0-9 and 30-39 and 25 alone at 20; CH2 reads 30 once, at 20. A
  // test of a single reading draws a dot too.
  const QDateTime start(QDate(2024, 3, 5), QTime(9, 0, 0));
  // Timestamps are start plus the given second, in the table's text form; v1 and v2 go into the
  // SQL as given, so "NULL" leaves a channel without a reading.
  auto insert = [&](int second, const char* v1, const char* v2) {
    QVERIFY(tcs::ExecSql(bench_->Db(), "INSERT INTO newdata(dtime2, val1, val2) VALUES('" +
                         start.addSecs(second).toString("yyyy-MM-dd hh:mm:ss").toStdString() +
                         "', " + v1 + ", " + v2 + ")"));
  };
  for (int i = 0; i < 40; ++i) {
    // CH1 reads at seconds 0 to 9 and 30 to 39, with CH2 empty there, so second 20 stands alone
    // for both.
    if (i < 10 || i >= 30) insert(i, "20", "NULL");
  }
  insert(20, "25", "30");
  struct Lone {
    int channel;
    double value;
  };
  auto check = [&](const char* name, const std::vector<Lone>& lone) {
    const ReportPicture picture = RenderReportPicture(tcs::ChartSource::Current(bench_->Db(), 1), Channels(2));
    QVERIFY2(!picture.image.isNull(), qPrintable(picture.error));
    SaveShot(picture.image, QString("report_lone_%1").arg(name));
    for (const Lone& l : lone) {
      // ChannelPen takes a zero-based index, so channel 1 uses pen 0.
      const QColor pen = tcs::ui::ChannelPen(l.channel - 1).color();
      const QPointF p = picture.PixelOf(double(start.addSecs(20).toSecsSinceEpoch()), l.value);
      const QPoint centre(qFloor(p.x()), qFloor(p.y()));
      // The centre and four neighbouring pixels must all carry the pen's colour, which a mark one
      // pixel wide would not cover.
      for (const QPoint d : {QPoint(0, 0), QPoint(2, 0), QPoint(-1, 0), QPoint(0, 2), QPoint(0, -1)}) {
        QVERIFY2(picture.image.pixelColor(centre + d) == pen,
                 qPrintable(QString("%1 CH%2 at %3,%4").arg(name).arg(l.channel).arg(d.x())
                                .arg(d.y())));
      }
    }
  };
  check("between_gaps", {{1, 25}, {2, 30}});
  // Once cleared, the table holds only the row at second 20, a test of a single reading.
  QVERIFY(tcs::ExecSql(bench_->Db(), "DELETE FROM newdata"));
  insert(20, "25", "30");
  check("single_reading", {{1, 25}, {2, 30}});
}

void ReportPictureTest::UnreadableSourceGivesAnError() {
  // With newdata dropped, the current source cannot be read; the result must be a null image whose
  // error names the table.
  QVERIFY(tcs::ExecSql(bench_->Db(), "DROP TABLE newdata"));
  const ReportPicture picture = RenderReportPicture(tcs::ChartSource::Current(bench_->Db(), 1), Channels(8));
  QVERIFY(picture.image.isNull());
  QVERIFY2(picture.error.contains("newdata"), qPrintable(picture.error));
}

QTEST_MAIN(ReportPictureTest)
#include "report_picture_test.moc"
