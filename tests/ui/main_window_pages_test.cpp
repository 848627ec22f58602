// The value map and the data table in the main window at its default size, eight modules
// reporting: the whole map on its page, the data table's heading row and fixed columns.
#include <QHeaderView>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <string>

#include "grids/grids.h"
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

}  // namespace

class MainWindowPagesTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void valueMapOfEightModulesFitsTheDefaultWindow();
  void dataTableKeepsItsHeadingsAndTimesInView();

 private:
  // A window of the default size showing eight modules' readings, `rows` cycles of them.
  std::unique_ptr<MainWindow> EightModules(int rows);

  std::unique_ptr<QTemporaryDir> dir_;

  std::unique_ptr<tcs::Bench> bench_;
};

void MainWindowPagesTest::init() { QVERIFY(tcs::test::StartProgramFolder(&dir_, &bench_)); }

void MainWindowPagesTest::cleanup() {
  dir_.reset();
}

std::unique_ptr<MainWindow> MainWindowPagesTest::EightModules(int rows) {
  auto w = std::make_unique<MainWindow>(*bench_);
  const char* types = "KJTEKJTE";
  tcs::ConfigCache& config = bench_->Acquisition().config;
  config.module_count = 8;
  for (int m = 1; m <= 8; ++m) config.SetModuleType(m, std::string(1, types[m - 1]));
  tcs::ValueMap& map = w->ValueMapGrid();
  map.LayOutLabels(config.ModuleTypes());
  for (int k = 0; k < 8; ++k) {
    for (int c = 0; c < 8; ++c) map.SetCell(c, 2 * k + 1, std::to_string(100 + 8 * k + c) + ".25");
  }
  w->ValueView()->RefreshAll();
  tcs::DataTable& table = w->DataTableGrid();
  table.LayOutHeadings(8);
  table.SetRowCount(rows + 1);
  for (int r = 1; r <= rows; ++r) {
    table.SetCell(0, r, std::to_string(r));
    table.SetCell(
        1, r, "2024-05-06 07:" + std::to_string(10 + r / 60) + ":" + std::to_string(10 + r % 50));
    for (int c = 2; c < 66; ++c) table.SetCell(c, r, std::to_string(20 + c % 7) + ".5");
  }
  w->DataView()->RefreshAll();
  return w;
}

void MainWindowPagesTest::valueMapOfEightModulesFitsTheDefaultWindow() {
  auto w = EightModules(0);
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  QCOMPARE(w->size(), QSize(1200, 806));
  tcs::ui::ValueMapView* map = w->ValueView();
  QVERIFY(map->isVisible());
  QCoreApplication::processEvents();
  MaybeSaveShot(w.get(), "window_value_map");

  QVERIFY(!map->horizontalScrollBar()->isVisible());
  QVERIFY(!map->verticalScrollBar()->isVisible());
  QVERIFY(map->columnViewportPosition(7) + map->columnWidth(7) <= map->viewport()->width());
  QVERIFY(map->rowViewportPosition(15) + map->rowHeight(15) <= map->viewport()->height());
  // The text keeps the window's size and fits every cell.
  QCOMPARE(map->font().pixelSize(), w->font().pixelSize());
  const QFontMetrics metrics(map->font());
  for (int row : {14, 15}) {
    for (int c = 0; c < 8; ++c) {
      const QString text = map->model()->index(row, c).data().toString();
      QVERIFY2(metrics.horizontalAdvance(text) + 4 <= map->columnWidth(c), qPrintable(text));
      QVERIFY(metrics.height() + 4 <= map->rowHeight(row));
    }
  }
}

void MainWindowPagesTest::dataTableKeepsItsHeadingsAndTimesInView() {
  auto w = EightModules(400);
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  w->Pages()->setCurrentIndex(1);
  tcs::ui::DataTableView* table = w->DataView();
  QVERIFY(table->isVisible());
  QCoreApplication::processEvents();
  table->verticalScrollBar()->setValue(300);
  table->horizontalScrollBar()->setValue(2000);
  QCoreApplication::processEvents();
  MaybeSaveShot(w.get(), "window_data_table");

  // The heading row is where it was, above the rows scrolled to.
  QVERIFY(table->horizontalHeader()->isVisible());
  QCOMPARE(table->horizontalHeader()->y(), table->frameWidth());
  QCOMPARE(table->rowAt(1), 301);
  // The number and time columns are there beside the channels scrolled to.
  QTableView* fixed = table->FixedColumns();
  QVERIFY(fixed->isVisible());
  QCOMPARE(fixed->x(), table->frameWidth());
  QCOMPARE(fixed->rowAt(1), 301);
  QCOMPARE(fixed->indexAt(QPoint(200, 1)).data().toString(), QString("2024-05-06 07:15:11"));
  QVERIFY(table->columnAt(fixed->width() + 1) > 2);
}

QTEST_MAIN(MainWindowPagesTest)
#include "main_window_pages_test.moc"
