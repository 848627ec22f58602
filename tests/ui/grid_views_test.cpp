// The grid views: std1's selection, highlight and drawing rules, the centred cells of std2/std3,
// and the data table's row growth.
#include "ui/grid_views.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>
#include <memory>

#include "live/grids.h"
#include "live/test_state.h"
#include "ui/grid_delegates.h"

using tcs::ui::ChannelListView;
using tcs::ui::DataTableView;
using tcs::ui::ValueMapView;

namespace {

// Saves a picture of the widget when TCSCAN_SHOT_DIR names a folder (for looking at the drawing).
void MaybeSaveShot(QWidget* w, const QString& name) {
  const QString dir = qEnvironmentVariable("TCSCAN_SHOT_DIR");
  if (!dir.isEmpty()) w->grab().save(dir + "/" + name + ".png");
}

QRect CellRect(QTableView* view, int column, int row) {
  // The grid line takes the last pixel column and row of each cell.
  return view->visualRect(view->model()->index(row, column)).adjusted(0, 0, -1, -1);
}

QImage ViewportImage(QTableView* view) { return view->viewport()->grab().toImage(); }

bool Near(QColor a, QColor b, int tolerance = 8) {
  return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
         qAbs(a.blue() - b.blue()) <= tolerance;
}

// The cell's fill: its bottom-right corner, which the single line of text never reaches.
QColor FillOf(const QImage& image, const QRect& cell) {
  return image.pixelColor(cell.right() - 2, cell.bottom() - 2);
}

// Bounding box of the pixels that differ from the fill inside the cell.
QRect InkBox(const QImage& image, const QRect& cell) {
  const QColor fill = FillOf(image, cell);
  QRect box;
  for (int y = cell.top(); y <= cell.bottom(); ++y) {
    for (int x = cell.left(); x <= cell.right(); ++x) {
      if (!Near(image.pixelColor(x, y), fill, 40)) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

// Counts the pixels in the cell whose colour passes the test.
template <typename Pred>
int CountPixels(const QImage& image, const QRect& cell, Pred pred) {
  int n = 0;
  for (int y = cell.top(); y <= cell.bottom(); ++y) {
    for (int x = cell.left(); x <= cell.right(); ++x) n += pred(image.pixelColor(x, y)) ? 1 : 0;
  }
  return n;
}

bool IsBlueInk(QColor c) { return c.blue() > 180 && c.red() < 90 && c.green() < 90; }
bool IsDarkInk(QColor c) { return c.red() < 90 && c.green() < 90 && c.blue() < 90; }

}  // namespace

class GridViewsTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void Std1OpensEditorOnlyOnEditableCells_data();
  void Std1OpensEditorOnlyOnEditableCells();
  void Std1WritesEditsBackAndCommitsWhenRefused();
  void Std1KeyboardCannotEnterRefusedCells();
  void Std1HighlightFollowsLeftClicks();
  void Std1DrawsLabelsHeadingsAndHighlight();
  void Std1RefreshShowsCoreChanges();
  void Std1RelabelKeepsTheUsersTyping();

  void ValueMapLayoutAndCentredText();
  void FocusedCellGetsRectangleInsideBorder();

  void DataTableGrowsAndShrinksByNotification();
  void DataTableHeadingsWidthsAndCells();
  void DataTableWithADayOfRows();

 private:
  void ShowHost();
  void Click(QTableView* view, int column, int row, Qt::MouseButton button = Qt::LeftButton);
  bool FocusIsOnTarget() const;

  std::unique_ptr<QWidget> host_;
  tcs::ChannelList channels_;
  tcs::ValueMap values_;
  tcs::DataTable table_;
  ChannelListView* std1_ = nullptr;
  ValueMapView* std3_ = nullptr;
  DataTableView* std2_ = nullptr;
  QTabWidget* r1_ = nullptr;
};

void GridViewsTest::init() {
  tcs::ResetTestStateForTest();
  channels_ = tcs::ChannelList();
  values_ = tcs::ValueMap();
  table_ = tcs::DataTable();
  channels_.LayOut(1);
  host_ = std::make_unique<QWidget>();
  auto* layout = new QHBoxLayout(host_.get());
  std1_ = new ChannelListView(&channels_);
  std1_->setFixedWidth(400);  // wider than its two columns: room for a click outside the cells
  r1_ = new QTabWidget;
  r1_->setObjectName("r1");
  std3_ = new ValueMapView(&values_);
  std2_ = new DataTableView(&table_);
  r1_->addTab(std3_, "数值图");
  r1_->addTab(std2_, "数据表");
  layout->addWidget(std1_);
  layout->addWidget(r1_);
  std1_->SetFocusTarget(r1_);
  host_->resize(1200, 800);
}

void GridViewsTest::cleanup() { host_.reset(); }

void GridViewsTest::ShowHost() {
  host_->show();
  host_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(host_.get()));
}

void GridViewsTest::Click(QTableView* view, int column, int row, Qt::MouseButton button) {
  const QPoint at = view->visualRect(view->model()->index(row, column)).center();
  QTest::mouseClick(view->viewport(), button, Qt::NoModifier, at);
}

bool GridViewsTest::FocusIsOnTarget() const {
  QWidget* focus = QApplication::focusWidget();
  return focus != nullptr && (focus == r1_ || r1_->isAncestorOf(focus));
}

void GridViewsTest::Std1OpensEditorOnlyOnEditableCells_data() {
  QTest::addColumn<int>("column");
  QTest::addColumn<int>("row");
  QTest::addColumn<bool>("editable");
  QTest::newRow("report number") << 1 << 0 << true;
  QTest::newRow("operator") << 1 << 4 << true;
  QTest::newRow("equipment") << 1 << 7 << true;
  QTest::newRow("humidity, last editable") << 1 << 9 << true;
  QTest::newRow("section heading") << 1 << 5 << false;
  QTest::newRow("start time") << 1 << 6 << false;
  QTest::newRow("data heading") << 1 << 10 << false;
  QTest::newRow("statistics") << 1 << 11 << false;
  QTest::newRow("label column") << 0 << 3 << false;
  QTest::newRow("label of a channel") << 0 << 12 << false;
}

void GridViewsTest::Std1OpensEditorOnlyOnEditableCells() {
  QFETCH(int, column);
  QFETCH(int, row);
  QFETCH(bool, editable);
  ShowHost();
  const QModelIndex start = std1_->model()->index(2, 1);
  Click(std1_, 1, 2);
  QVERIFY(std1_->indexWidget(start) != nullptr);

  const QModelIndex target = std1_->model()->index(row, column);
  Click(std1_, column, row);
  if (editable) {
    QCOMPARE(std1_->currentIndex(), target);
    QVERIFY(std1_->selectionModel()->isSelected(target));
    QVERIFY(std1_->indexWidget(target) != nullptr);
    QVERIFY(std1_->indexWidget(start) == nullptr);
  } else {
    // Refused: the current cell stays, no editor is left open, the focus went to r1.
    QCOMPARE(std1_->currentIndex(), start);
    QVERIFY(!std1_->selectionModel()->isSelected(target));
    QVERIFY(std1_->indexWidget(target) == nullptr);
    QVERIFY(std1_->indexWidget(start) == nullptr);
    QVERIFY(FocusIsOnTarget());
  }
  // Every left click marks its row, selectable or not.
  QCOMPARE(std1_->HighlightRow(), row);
}

void GridViewsTest::Std1WritesEditsBackAndCommitsWhenRefused() {
  ShowHost();
  Click(std1_, 1, 0);
  auto* editor = qobject_cast<QLineEdit*>(std1_->indexWidget(std1_->model()->index(0, 1)));
  QVERIFY(editor != nullptr);
  QTest::keyClicks(editor, "R-001");
  QTest::keyClick(editor, Qt::Key_Return);
  // Committed after the key.
  QTRY_COMPARE_WITH_TIMEOUT(channels_.Cell(1, 0), std::string("R-001"), 10000);
  QVERIFY(std1_->indexWidget(std1_->model()->index(0, 1)) == nullptr);

  // Text typed into an editor survives a click on a refused cell.
  Click(std1_, 1, 3);
  editor = qobject_cast<QLineEdit*>(std1_->indexWidget(std1_->model()->index(3, 1)));
  QVERIFY(editor != nullptr);
  editor->insert("厂家");  // typed by an input method
  Click(std1_, 0, 0);
  QCOMPARE(channels_.Cell(1, 3), std::string("厂家"));
  QCOMPARE(channels_.Cell(0, 0), std::string("报告编号"));  // labels are never written
}

void GridViewsTest::Std1KeyboardCannotEnterRefusedCells() {
  ShowHost();
  // Tabbing into the grid lands on the report number without opening an editor.
  r1_->setFocus(Qt::TabFocusReason);
  std1_->setFocus(Qt::TabFocusReason);
  QCOMPARE(std1_->currentIndex(), std1_->model()->index(0, 1));
  QCOMPARE(std1_->indexWidget(std1_->currentIndex()), nullptr);

  const QModelIndex row4 = std1_->model()->index(4, 1);
  Click(std1_, 1, 4);
  QWidget* editor = std1_->indexWidget(row4);
  QVERIFY(editor != nullptr);
  QTest::keyClick(editor, Qt::Key_Escape);
  QVERIFY(std1_->hasFocus());

  QTest::keyClick(std1_, Qt::Key_Down);  // row 5 is a heading
  QCOMPARE(std1_->currentIndex(), row4);
  QVERIFY(FocusIsOnTarget());

  std1_->setFocus();
  QTest::keyClick(std1_, Qt::Key_Left);  // column 0 holds labels
  QCOMPARE(std1_->currentIndex(), row4);
  QVERIFY(FocusIsOnTarget());

  std1_->setFocus();
  QTest::keyClick(std1_, Qt::Key_Up);  // row 3 is editable
  QCOMPARE(std1_->currentIndex(), std1_->model()->index(3, 1));
  QVERIFY(std1_->indexWidget(std1_->currentIndex()) != nullptr);
}

void GridViewsTest::Std1HighlightFollowsLeftClicks() {
  ShowHost();
  QCOMPARE(std1_->HighlightRow(), -1);
  Click(std1_, 1, 6);  // the start time: highlighted, not selected
  QCOMPARE(std1_->HighlightRow(), 6);
  QVERIFY(!std1_->selectionModel()->isSelected(std1_->model()->index(6, 1)));

  const QModelIndex current = std1_->currentIndex();
  Click(std1_, 1, 8, Qt::RightButton);  // other buttons change nothing
  QCOMPARE(std1_->HighlightRow(), 6);
  QCOMPARE(std1_->currentIndex(), current);

  // Right of the last column there is no cell: the highlight goes.
  QTest::mouseClick(std1_->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(std1_->viewport()->width() - 10, 40));
  QCOMPARE(std1_->HighlightRow(), -1);

  Click(std1_, 0, 20);
  QCOMPARE(std1_->HighlightRow(), 20);
  const QImage image = ViewportImage(std1_);
  QVERIFY(Near(FillOf(image, CellRect(std1_, 0, 20)), tcs::ui::kHighlightFill));
  QVERIFY(Near(FillOf(image, CellRect(std1_, 1, 20)), tcs::ui::kHighlightFill));
}

void GridViewsTest::Std1DrawsLabelsHeadingsAndHighlight() {
  ShowHost();
  std1_->setEditTriggers(QAbstractItemView::NoEditTriggers);  // keep editors off the picture
  channels_.SetCell(1, 7, "Equipment");
  std1_->RefreshCell(1, 7);
  std1_->SetHighlightRow(7);
  std1_->selectionModel()->select(std1_->model()->index(7, 1), QItemSelectionModel::Select);
  MaybeSaveShot(std1_, "std1");
  const QImage image = ViewportImage(std1_);

  const QColor base = std1_->palette().color(QPalette::Active, QPalette::Base);
  // Column 0 is cream, column 1 keeps the normal background.
  QVERIFY(Near(FillOf(image, CellRect(std1_, 0, 0)), tcs::ui::kLabelFill, 2));
  QVERIFY(Near(FillOf(image, CellRect(std1_, 1, 0)), base, 2));
  QVERIFY(Near(FillOf(image, CellRect(std1_, 0, 20)), tcs::ui::kLabelFill, 2));

  // Section headings in blue, other labels in black.
  for (int row : {5, 10}) {
    QVERIFY2(CountPixels(image, CellRect(std1_, 0, row), IsBlueInk) > 10,
             qPrintable(QString::number(row)));
  }
  for (int row : {4, 11}) {
    const QRect cell = CellRect(std1_, 0, row);
    QCOMPARE(CountPixels(image, cell, IsBlueInk), 0);
    QVERIFY(CountPixels(image, cell, IsDarkInk) > 10);
  }

  // Text at the cell's top-left corner, without margin.
  for (int row : {0, 5}) {
    const QRect cell = CellRect(std1_, 0, row);
    const QRect ink = InkBox(image, cell);
    QVERIFY(!ink.isEmpty());
    QVERIFY2(ink.left() - cell.left() <= 2, qPrintable(QString::number(ink.left() - cell.left())));
    QVERIFY2(ink.top() - cell.top() <= 5, qPrintable(QString::number(ink.top() - cell.top())));
  }
  const QRect value = CellRect(std1_, 1, 7);
  QVERIFY(InkBox(image, value).left() - value.left() <= 2);

  // Row 7 is highlighted, except its selected cell, which keeps the selection colours.
  QVERIFY(Near(FillOf(image, CellRect(std1_, 0, 7)), tcs::ui::kHighlightFill, 2));
  const QColor selection = std1_->palette().color(QPalette::Active, QPalette::Highlight);
  QVERIFY(Near(FillOf(image, CellRect(std1_, 1, 7)), selection, 2));
  QVERIFY(Near(FillOf(image, CellRect(std1_, 0, 8)), tcs::ui::kLabelFill, 2));
  QVERIFY(Near(FillOf(image, CellRect(std1_, 1, 8)), base, 2));
}

void GridViewsTest::Std1RefreshShowsCoreChanges() {
  QSignalSpy changed(std1_->model(), &QAbstractItemModel::dataChanged);
  channels_.SetCell(1, 11, "26.00,24.00,25.00");
  std1_->RefreshCell(1, 11);
  QCOMPARE(changed.count(), 1);
  QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), std1_->model()->index(11, 1));
  QCOMPARE(std1_->model()->index(11, 1).data().toString(), QString("26.00,24.00,25.00"));

  channels_.LayOut(2);
  std1_->RefreshAll();
  QCOMPARE(std1_->model()->index(26, 0).data().toString(), QString("CH16"));
  QCOMPARE(std1_->columnWidth(0), 150);
  QCOMPARE(std1_->rowHeight(79), 25);
  QCOMPARE(std1_->model()->rowCount(), 80);
  QVERIFY(std1_->horizontalHeader()->isHidden());
  QVERIFY(std1_->verticalHeader()->isHidden());
  QVERIFY(std1_->showGrid());
}

// The channel list is labelled again when the instrument has reported its modules, while the
// user may be typing a report field: the open editor and its text must survive that.
void GridViewsTest::Std1RelabelKeepsTheUsersTyping() {
  ShowHost();
  const QModelIndex operator_cell = std1_->model()->index(4, 1);
  Click(std1_, 1, 4);
  auto* editor = qobject_cast<QLineEdit*>(std1_->indexWidget(operator_cell));
  QVERIFY(editor != nullptr);
  QTest::keyClicks(editor, "Wang");

  channels_.LayOut(3);
  std1_->RefreshAll();
  QCOMPARE(std1_->model()->index(34, 0).data().toString(), QString("CH24"));
  QCOMPARE(std1_->indexWidget(operator_cell), editor);
  QCOMPARE(std1_->currentIndex(), operator_cell);
  QCOMPARE(editor->text(), QString("Wang"));

  QTest::keyClick(editor, Qt::Key_Return);
  QTRY_COMPARE_WITH_TIMEOUT(channels_.Cell(1, 4), std::string("Wang"), 10000);
}

void GridViewsTest::ValueMapLayoutAndCentredText() {
  tcs::SetModuleType(1, "J");
  tcs::SetModuleType(2, "K");
  values_.LayOutLabels();
  values_.SetCell(2, 1, "25.3");
  std3_->RefreshAll();
  QCOMPARE(std3_->model()->index(0, 0).data().toString(), QString("CH1    J    ℃"));
  QCOMPARE(std3_->model()->index(2, 7).data().toString(), QString("CH16    K    ℃"));
  QCOMPARE(std3_->model()->index(14, 7).data().toString(), QString("CH64        ℃"));
  QCOMPARE(std3_->columnWidth(7), 120);
  QCOMPARE(std3_->rowHeight(0), 30);
  QCOMPARE(std3_->rowHeight(1), 60);
  QCOMPARE(std3_->rowHeight(15), 60);
  QVERIFY(!(std3_->model()->flags(std3_->model()->index(1, 1)) & Qt::ItemIsEditable));

  ShowHost();
  MaybeSaveShot(std3_, "std3");
  const QImage image = ViewportImage(std3_);
  for (const QRect& cell : {CellRect(std3_, 2, 1), CellRect(std3_, 0, 0)}) {
    const QRect ink = InkBox(image, cell);
    QVERIFY(!ink.isEmpty());
    const int left = ink.left() - cell.left();
    const int right = cell.right() - ink.right();
    const int top = ink.top() - cell.top();
    const int bottom = cell.bottom() - ink.bottom();
    QVERIFY2(qAbs(left - right) <= 2, qPrintable(QString("%1 %2").arg(left).arg(right)));
    QVERIFY2(qAbs(top - bottom) <= 4, qPrintable(QString("%1 %2").arg(top).arg(bottom)));
  }
}

void GridViewsTest::FocusedCellGetsRectangleInsideBorder() {
  ShowHost();
  const QModelIndex focused = std3_->model()->index(3, 2);
  std3_->setFocus();
  std3_->selectionModel()->setCurrentIndex(focused, QItemSelectionModel::NoUpdate);
  QTRY_VERIFY_WITH_TIMEOUT(std3_->hasFocus(), 10000);
  const QImage image = ViewportImage(std3_);
  const QRect cell = CellRect(std3_, 2, 3);
  const QRect other = CellRect(std3_, 3, 3);
  auto dark_in_column = [&image](int x, int top, int bottom) {
    int n = 0;
    for (int y = top; y <= bottom; ++y) n += IsDarkInk(image.pixelColor(x, y)) ? 1 : 0;
    return n;
  };
  // Dotted: about every other pixel of the line 1 pixel inside the border is drawn.
  QVERIFY(dark_in_column(cell.left() + 1, cell.top() + 4, cell.top() + 20) >= 5);
  QCOMPARE(dark_in_column(cell.left(), cell.top() + 4, cell.top() + 20), 0);
  QCOMPARE(dark_in_column(cell.left() + 3, cell.top() + 4, cell.top() + 20), 0);
  QCOMPARE(dark_in_column(other.left() + 1, other.top() + 4, other.top() + 20), 0);
}

void GridViewsTest::DataTableGrowsAndShrinksByNotification() {
  QAbstractItemModel* model = std2_->model();
  QCOMPARE(model->rowCount(), 20);
  QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy reset(model, &QAbstractItemModel::modelReset);

  table_.SetRowCount(21);           // cycle 20
  QCOMPARE(model->rowCount(), 20);  // not until the view is told
  std2_->RefreshRowCount();
  QCOMPARE(model->rowCount(), 21);
  table_.SetRowCount(22);  // cycle 21
  std2_->RefreshRowCount();
  std2_->RefreshRowCount();  // nothing new: no notification
  QCOMPARE(model->rowCount(), 22);
  QCOMPARE(inserted.count(), 2);
  QCOMPARE(inserted.at(0).at(1).toInt(), 20);
  QCOMPARE(inserted.at(0).at(2).toInt(), 20);
  QCOMPARE(inserted.at(1).at(1).toInt(), 21);
  QCOMPARE(inserted.at(1).at(2).toInt(), 21);

  table_.SetRowCount(5);
  std2_->RefreshRowCount();
  QCOMPARE(model->rowCount(), 5);
  QCOMPARE(removed.count(), 1);
  QCOMPARE(removed.at(0).at(1).toInt(), 5);
  QCOMPARE(removed.at(0).at(2).toInt(), 21);
  QCOMPARE(reset.count(), 0);

  // A cell write past the announced rows brings the row count along.
  table_.SetRowCount(7);
  table_.SetCell(0, 6, "6");
  std2_->RefreshCell(0, 6);
  QCOMPARE(model->rowCount(), 7);
  QCOMPARE(model->index(6, 0).data().toString(), QString("6"));
}

void GridViewsTest::DataTableHeadingsWidthsAndCells() {
  table_.LayOutHeadings(1);
  std2_->RefreshAll();
  QCOMPARE(std2_->model()->columnCount(), 66);
  const struct {
    int column;
    const char* heading;
    int width;
  } cases[] = {{0, "序号", 80}, {1, "时间/通道", 180}, {2, "CH1", 80},
               {9, "CH8", 80},  {10, "", 100},         {65, "", 100}};
  for (const auto& c : cases) {
    QCOMPARE(std2_->model()->index(0, c.column).data().toString(), QString(c.heading));
    QCOMPARE(std2_->columnWidth(c.column), c.width);
  }
  QCOMPARE(std2_->rowHeight(0), 24);
  QCOMPARE(std2_->rowHeight(19), 24);

  QSignalSpy changed(std2_->model(), &QAbstractItemModel::dataChanged);
  table_.SetCell(0, 3, "3");
  table_.SetCell(1, 3, "2024-05-06 07:08:09");
  table_.SetCell(2, 3, "-0.05");
  for (int c = 0; c < 3; ++c) std2_->RefreshCell(c, 3);
  QCOMPARE(changed.count(), 3);
  QCOMPARE(std2_->model()->index(3, 1).data().toString(), QString("2024-05-06 07:08:09"));
  QCOMPARE(std2_->model()->index(3, 2).data().toString(), QString("-0.05"));
  QCOMPARE(std2_->model()->index(4, 2).data().toString(), QString());

  // clear_std2 empties the data rows, keeps row 0 and the row count.
  table_.ClearDataRows();
  std2_->RefreshAll();
  QCOMPARE(std2_->model()->index(3, 1).data().toString(), QString());
  QCOMPARE(std2_->model()->index(0, 2).data().toString(), QString("CH1"));
  QCOMPARE(std2_->model()->rowCount(), 20);

  // A later module count: the channel headings and widths are read again.
  table_.LayOutHeadings(2);
  std2_->RefreshAll();
  QCOMPARE(std2_->model()->index(0, 17).data().toString(), QString("CH16"));
  QCOMPARE(std2_->columnWidth(17), 80);
}

void GridViewsTest::DataTableWithADayOfRows() {
  constexpr int kRows = 86400;
  table_.LayOutHeadings(8);
  std2_->RefreshAll();
  for (int r = 1; r <= kRows; ++r) {
    table_.SetRowCount(r + 1);
    table_.SetCell(0, r, std::to_string(r));
    table_.SetCell(1, r, "2024-05-06 07:08:09");
    for (int c = 2; c < 66; ++c) table_.SetCell(c, r, "25.00");
    std2_->RefreshRowCount();  // one notification per cycle, as during a test
  }
  QCOMPARE(std2_->model()->rowCount(), kRows + 1);
  QCOMPARE(std2_->verticalHeader()->length(), (kRows + 1) * 24);

  r1_->setCurrentWidget(std2_);
  ShowHost();
  std2_->scrollToBottom();
  QCoreApplication::processEvents();
  const int bottom_row = std2_->rowAt(std2_->viewport()->height() - 2);
  QCOMPARE(bottom_row, kRows);
  QCOMPARE(std2_->model()->index(bottom_row, 0).data().toString(), QString::number(kRows));
  MaybeSaveShot(std2_, "std2_bottom");
  const QImage image = ViewportImage(std2_);
  QVERIFY(!InkBox(image, CellRect(std2_, 0, kRows)).isEmpty());
  std2_->scrollToTop();
  QCOMPARE(std2_->rowAt(1), 0);
}

QTEST_MAIN(GridViewsTest)
#include "grid_views_test.moc"
