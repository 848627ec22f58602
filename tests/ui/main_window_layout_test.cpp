// The main window's layout through a test against the in-process simulator: the channel list
// keeps its width and the value map all eight columns before, during and after a test.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "acquisition/acquisition.h"
#include "link/port_choice.h"
#include "sim/simulator.h"
#include "store/database.h"
#include "tests/ui/program_folder.h"
#include "ui/frm_main.h"
#include "ui/grid_views.h"

using tcs::ui::MainWindow;

namespace {

void MaybeSaveShot(QWidget* w, const QString& name) {
  const QString dir = qEnvironmentVariable("TCSCAN_SHOT_DIR");
  if (!dir.isEmpty()) w->grab().save(dir + "/" + name + ".png");
}

// What the layout test compares between the stages of a test.
struct Layout {
  int list_width = 0;
  int value_columns_shown = 0;  // of the value map's eight, wholly in view
  bool operator==(const Layout& o) const {
    return list_width == o.list_width && value_columns_shown == o.value_columns_shown;
  }
};

Layout LayoutOf(MainWindow& w) {
  QCoreApplication::processEvents();
  Layout l;
  l.list_width = w.ChannelView()->width();
  tcs::ui::ValueMapView* map = w.ValueView();
  for (int c = 0; c < 8; ++c) {
    if (map->columnViewportPosition(c) >= 0 &&
        map->columnViewportPosition(c) + map->columnWidth(c) <= map->viewport()->width()) {
      ++l.value_columns_shown;
    }
  }
  return l;
}

}  // namespace

class MainWindowLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void panelKeepsItsWidthThroughATest();

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<tcs::Bench> bench_;
};

void MainWindowLayoutTest::init() {
  QVERIFY(tcs::test::StartProgramFolder(&dir_, &bench_, tcs::Clock(), tcs::LinkOptions{true, 0}));
  bench_->Port().Set("");
}

void MainWindowLayoutTest::cleanup() {
  dir_.reset();
}

void MainWindowLayoutTest::panelKeepsItsWidthThroughATest() {
  tcs::sim::SimOptions options;
  options.modules = 8;
  options.decimals_code = 1;
  tcs::sim::Simulator sim(options);
  QVERIFY(sim.Start());
  QVERIFY(bench_->Port().Save(sim.PtyPath()));
  auto w = std::make_unique<MainWindow>(*bench_);
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  const Layout before = LayoutOf(*w);
  MaybeSaveShot(w.get(), "layout_before");

  w->findChild<QLineEdit*>("edt1")->setText("1");
  QTest::mouseClick(w->StartButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(bench_->Acquisition().cycle.load() > 3, 30000);
  const Layout during = LayoutOf(*w);
  MaybeSaveShot(w.get(), "layout_during");

  QTest::mouseClick(w->StopButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!w->AcquisitionRunning(), 10000);
  const Layout after = LayoutOf(*w);
  MaybeSaveShot(w.get(), "layout_after");

  QCOMPARE(before.value_columns_shown, 8);
  QCOMPARE(during.list_width, before.list_width);
  QCOMPARE(during.value_columns_shown, 8);
  QCOMPARE(after.list_width, before.list_width);
  QCOMPARE(after.value_columns_shown, 8);
  // A long state text takes no room from the panel, nor makes the window wider.
  w->StateLabel()->setText(QString("连接失败").repeated(60));
  const Layout long_state = LayoutOf(*w);
  QCOMPARE(long_state.list_width, before.list_width);
  QCOMPARE(long_state.value_columns_shown, 8);
  QCOMPARE(w->width(), 1200);
  QVERIFY(w->minimumWidth() < 1200);
}

QTEST_MAIN(MainWindowLayoutTest)
#include "main_window_layout_test.moc"
