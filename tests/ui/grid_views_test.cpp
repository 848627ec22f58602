// The grid views: std1's selection, highlight and drawing rules, the centred cells of std2/std3,
// and the data table's row growth.
#include "ui/grid_views.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>
#include <memory>

#include "channels/channel_table.h"
#include "grids/grids.h"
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
  void ValueMapShrinksToItsPage_data();
  void ValueMapShrinksToItsPage();
  void LongChannelNamesAreCutNotWidened();
  void FocusedCellGetsRectangleInsideBorder();

  void DataTableGrowsAndShrinksByNotification();
  void DataTableHeadingsWidthsAndCells();
  void DataTableWithADayOfRows();
  void DataTableHeadingRowStaysWhenRowsScroll();
  void DataTableFixedColumnsStayWhenColumnsScroll();
  void DataTableKeyboardBringsChannelColumnsOutFromUnderTheFixedOnes();

 private:
  void ShowHost();
  void Click(QTableView* view, int column, int row, Qt::MouseButton button = Qt::LeftButton);
  bool FocusIsOnTarget() const;
  // Eight modules' headings and `rows` cycles of readings, the data table page in front.
  void FillDataTable(int rows);

  std::unique_ptr<QWidget> host_;
  tcs::ChannelList channels_;
  tcs::ValueMap values_;
  tcs::DataTable table_;
  ChannelListView* channel_view_ = nullptr;
  ValueMapView* value_view_ = nullptr;
  DataTableView* data_view_ = nullptr;
  QTabWidget* pages_ = nullptr;
};

void GridViewsTest::init() {
  channels_ = tcs::ChannelList();
  values_ = tcs::ValueMap();
  table_ = tcs::DataTable();
  channels_.LayOut(1);
  host_ = std::make_unique<QWidget>();
  auto* layout = new QHBoxLayout(host_.get());
  channel_view_ = new ChannelListView(&channels_);
  channel_view_->setFixedWidth(
      400);  // wider than its two columns: room for a click outside the cells
  pages_ = new QTabWidget;
  pages_->setObjectName("r1");
  value_view_ = new ValueMapView(&values_);
  data_view_ = new DataTableView(&table_);
  pages_->addTab(value_view_, "数值图");
  pages_->addTab(data_view_, "数据表");
  layout->addWidget(channel_view_);
  layout->addWidget(pages_);
  channel_view_->SetFocusTarget(pages_);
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
  return focus != nullptr && (focus == pages_ || pages_->isAncestorOf(focus));
}

void GridViewsTest::FillDataTable(int rows) {
  table_.LayOutHeadings(8);
  table_.SetRowCount(rows + 1);
  for (int r = 1; r <= rows; ++r) {
    table_.SetCell(0, r, std::to_string(r));
    table_.SetCell(1, r, "2024-05-06 07:08:" + std::to_string(10 + r % 50));
    for (int c = 2; c < 66; ++c)
      table_.SetCell(c, r, std::to_string(c) + "." + std::to_string(r % 10));
  }
  data_view_->RefreshAll();
  pages_->setCurrentWidget(data_view_);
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
  const QModelIndex start = channel_view_->model()->index(2, 1);
  Click(channel_view_, 1, 2);
  QVERIFY(channel_view_->indexWidget(start) != nullptr);

  const QModelIndex target = channel_view_->model()->index(row, column);
  Click(channel_view_, column, row);
  if (editable) {
    QCOMPARE(channel_view_->currentIndex(), target);
    QVERIFY(channel_view_->selectionModel()->isSelected(target));
    QVERIFY(channel_view_->indexWidget(target) != nullptr);
    QVERIFY(channel_view_->indexWidget(start) == nullptr);
  } else {
    // Refused: the current cell stays, no editor is left open, the focus went to r1.
    QCOMPARE(channel_view_->currentIndex(), start);
    QVERIFY(!channel_view_->selectionModel()->isSelected(target));
    QVERIFY(channel_view_->indexWidget(target) == nullptr);
    QVERIFY(channel_view_->indexWidget(start) == nullptr);
    QVERIFY(FocusIsOnTarget());
  }
  // Every left click marks its row, selectable or not.
  QCOMPARE(channel_view_->HighlightRow(), row);
}

void GridViewsTest::Std1WritesEditsBackAndCommitsWhenRefused() {
  ShowHost();
  Click(channel_view_, 1, 0);
  auto* editor =
      qobject_cast<QLineEdit*>(channel_view_->indexWidget(channel_view_->model()->index(0, 1)));
  QVERIFY(editor != nullptr);
  QTest::keyClicks(editor, "R-001");
  QTest::keyClick(editor, Qt::Key_Return);
  // Committed after the key.
  QTRY_COMPARE_WITH_TIMEOUT(channels_.Cell(1, 0), std::string("R-001"), 10000);
  QVERIFY(channel_view_->indexWidget(channel_view_->model()->index(0, 1)) == nullptr);

  // Text typed into an editor survives a click on a refused cell.
  Click(channel_view_, 1, 3);
  editor =
      qobject_cast<QLineEdit*>(channel_view_->indexWidget(channel_view_->model()->index(3, 1)));
  QVERIFY(editor != nullptr);
  editor->insert("厂家");  // typed by an input method
  Click(channel_view_, 0, 0);
  QCOMPARE(channels_.Cell(1, 3), std::string("厂家"));
  QCOMPARE(channels_.Cell(0, 0), std::string("报告编号"));  // labels are never written
}

void GridViewsTest::Std1KeyboardCannotEnterRefusedCells() {
  ShowHost();
  // Tabbing into the grid lands on the report number without opening an editor.
  pages_->setFocus(Qt::TabFocusReason);
  channel_view_->setFocus(Qt::TabFocusReason);
  QCOMPARE(channel_view_->currentIndex(), channel_view_->model()->index(0, 1));
  QCOMPARE(channel_view_->indexWidget(channel_view_->currentIndex()), nullptr);

  const QModelIndex row4 = channel_view_->model()->index(4, 1);
  Click(channel_view_, 1, 4);
  QWidget* editor = channel_view_->indexWidget(row4);
  QVERIFY(editor != nullptr);
  QTest::keyClick(editor, Qt::Key_Escape);
  QVERIFY(channel_view_->hasFocus());

  QTest::keyClick(channel_view_, Qt::Key_Down);  // row 5 is a heading
  QCOMPARE(channel_view_->currentIndex(), row4);
  QVERIFY(FocusIsOnTarget());

  channel_view_->setFocus();
  QTest::keyClick(channel_view_, Qt::Key_Left);  // column 0 holds labels
  QCOMPARE(channel_view_->currentIndex(), row4);
  QVERIFY(FocusIsOnTarget());

  channel_view_->setFocus();
  QTest::keyClick(channel_view_, Qt::Key_Up);  // row 3 is editable
  QCOMPARE(channel_view_->currentIndex(), channel_view_->model()->index(3, 1));
  QVERIFY(channel_view_->indexWidget(channel_view_->currentIndex()) != nullptr);
}

void GridViewsTest::Std1HighlightFollowsLeftClicks() {
  ShowHost();
  QCOMPARE(channel_view_->HighlightRow(), -1);
  Click(channel_view_, 1, 6);  // the start time: highlighted, not selected
  QCOMPARE(channel_view_->HighlightRow(), 6);
  QVERIFY(!channel_view_->selectionModel()->isSelected(channel_view_->model()->index(6, 1)));

  const QModelIndex current = channel_view_->currentIndex();
  Click(channel_view_, 1, 8, Qt::RightButton);  // other buttons change nothing
  QCOMPARE(channel_view_->HighlightRow(), 6);
  QCOMPARE(channel_view_->currentIndex(), current);

  // Right of the last column there is no cell: the highlight goes.
  QTest::mouseClick(channel_view_->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(channel_view_->viewport()->width() - 10, 40));
  QCOMPARE(channel_view_->HighlightRow(), -1);

  Click(channel_view_, 0, 20);
  QCOMPARE(channel_view_->HighlightRow(), 20);
  const QImage image = ViewportImage(channel_view_);
  QVERIFY(Near(FillOf(image, CellRect(channel_view_, 0, 20)), tcs::ui::kHighlightFill));
  QVERIFY(Near(FillOf(image, CellRect(channel_view_, 1, 20)), tcs::ui::kHighlightFill));
}

void GridViewsTest::Std1DrawsLabelsHeadingsAndHighlight() {
  ShowHost();
  channel_view_->setEditTriggers(
      QAbstractItemView::NoEditTriggers);  // keep editors off the picture
  channels_.SetCell(1, 7, "Equipment");
  channel_view_->RefreshCell(1, 7);
  channel_view_->SetHighlightRow(7);
  channel_view_->selectionModel()->select(channel_view_->model()->index(7, 1),
                                          QItemSelectionModel::Select);
  MaybeSaveShot(channel_view_, "std1");
  const QImage image = ViewportImage(channel_view_);

  const QColor base = channel_view_->palette().color(QPalette::Active, QPalette::Base);
  // Column 0 is cream, column 1 keeps the normal background.
  QVERIFY(Near(FillOf(image, CellRect(channel_view_, 0, 0)), tcs::ui::kLabelFill, 2));
  QVERIFY(Near(FillOf(image, CellRect(channel_view_, 1, 0)), base, 2));
  QVERIFY(Near(FillOf(image, CellRect(channel_view_, 0, 20)), tcs::ui::kLabelFill, 2));

  // Section headings in blue, other labels in black.
  for (int row : {5, 10}) {
    QVERIFY2(CountPixels(image, CellRect(channel_view_, 0, row), IsBlueInk) > 10,
             qPrintable(QString::number(row)));
  }
  for (int row : {4, 11}) {
    const QRect cell = CellRect(channel_view_, 0, row);
    QCOMPARE(CountPixels(image, cell, IsBlueInk), 0);
    QVERIFY(CountPixels(image, cell, IsDarkInk) > 10);
  }

  // Text at the cell's top-left corner, without margin.
  for (int row : {0, 5}) {
    const QRect cell = CellRect(channel_view_, 0, row);
    const QRect ink = InkBox(image, cell);
    QVERIFY(!ink.isEmpty());
    QVERIFY2(ink.left() - cell.left() <= 2, qPrintable(QString::number(ink.left() - cell.left())));
    QVERIFY2(ink.top() - cell.top() <= 5, qPrintable(QString::number(ink.top() - cell.top())));
  }
  const QRect value = CellRect(channel_view_, 1, 7);
  QVERIFY(InkBox(image, value).left() - value.left() <= 2);

  // Row 7 is highlighted, except its selected cell, which keeps the selection colours.
  QVERIFY(Near(FillOf(image, CellRect(channel_view_, 0, 7)), tcs::ui::kHighlightFill, 2));
  const QColor selection = channel_view_->palette().color(QPalette::Active, QPalette::Highlight);
  QVERIFY(Near(FillOf(image, CellRect(channel_view_, 1, 7)), selection, 2));
  QVERIFY(Near(FillOf(image, CellRect(channel_view_, 0, 8)), tcs::ui::kLabelFill, 2));
  QVERIFY(Near(FillOf(image, CellRect(channel_view_, 1, 8)), base, 2));
}

void GridViewsTest::Std1RefreshShowsCoreChanges() {
  QSignalSpy changed(channel_view_->model(), &QAbstractItemModel::dataChanged);
  channels_.SetCell(1, 11, "26.00,24.00,25.00");
  channel_view_->RefreshCell(1, 11);
  QCOMPARE(changed.count(), 1);
  QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), channel_view_->model()->index(11, 1));
  QCOMPARE(channel_view_->model()->index(11, 1).data().toString(), QString("26.00,24.00,25.00"));

  channels_.LayOut(2);
  channel_view_->RefreshAll();
  QCOMPARE(channel_view_->model()->index(26, 0).data().toString(), QString("CH16"));
  QCOMPARE(channel_view_->columnWidth(0), 150);
  QCOMPARE(channel_view_->rowHeight(79), 25);
  QCOMPARE(channel_view_->model()->rowCount(), 80);
  QVERIFY(channel_view_->horizontalHeader()->isHidden());
  QVERIFY(channel_view_->verticalHeader()->isHidden());
  QVERIFY(channel_view_->showGrid());
}

// The channel list is labelled again when the instrument has reported its modules, while the
// user may be typing a report field: the open editor and its text must survive that.
void GridViewsTest::Std1RelabelKeepsTheUsersTyping() {
  ShowHost();
  const QModelIndex operator_cell = channel_view_->model()->index(4, 1);
  Click(channel_view_, 1, 4);
  auto* editor = qobject_cast<QLineEdit*>(channel_view_->indexWidget(operator_cell));
  QVERIFY(editor != nullptr);
  QTest::keyClicks(editor, "Wang");

  channels_.LayOut(3);
  channel_view_->RefreshAll();
  QCOMPARE(channel_view_->model()->index(34, 0).data().toString(), QString("CH24"));
  QCOMPARE(channel_view_->indexWidget(operator_cell), editor);
  QCOMPARE(channel_view_->currentIndex(), operator_cell);
  QCOMPARE(editor->text(), QString("Wang"));

  QTest::keyClick(editor, Qt::Key_Return);
  QTRY_COMPARE_WITH_TIMEOUT(channels_.Cell(1, 4), std::string("Wang"), 10000);
}

void GridViewsTest::ValueMapLayoutAndCentredText() {
  values_.LayOutLabels({"J", "K"});
  values_.SetCell(2, 1, "25.3");
  host_->resize(1700, 1000);  // room for the map at its full size
  ShowHost();
  value_view_->RefreshAll();
  QCOMPARE(value_view_->model()->index(0, 0).data().toString(), QString("CH1    J    ℃"));
  QCOMPARE(value_view_->model()->index(2, 7).data().toString(), QString("CH16    K    ℃"));
  QCOMPARE(value_view_->model()->index(14, 7).data().toString(), QString("CH64        ℃"));
  QCOMPARE(value_view_->columnWidth(7), 120);
  QCOMPARE(value_view_->rowHeight(0), 30);
  QCOMPARE(value_view_->rowHeight(1), 60);
  QCOMPARE(value_view_->rowHeight(15), 60);
  QVERIFY(!(value_view_->model()->flags(value_view_->model()->index(1, 1)) & Qt::ItemIsEditable));

  MaybeSaveShot(value_view_, "std3");
  const QImage image = ViewportImage(value_view_);
  for (const QRect& cell : {CellRect(value_view_, 2, 1), CellRect(value_view_, 0, 0)}) {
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

// The page a default window gives the map, and pages around it: all eight modules fit without
// scroll bars while the text still has room; only a page too small for that scrolls.
void GridViewsTest::ValueMapShrinksToItsPage_data() {
  QTest::addColumn<QSize>("page");
  QTest::addColumn<bool>("fits");
  QTest::newRow("room for the full size") << QSize(1000, 760) << true;
  QTest::newRow("the default window's page") << QSize(860, 600) << true;
  QTest::newRow("a low page") << QSize(960, 460) << true;
  QTest::newRow("too small to read") << QSize(500, 250) << false;
}

void GridViewsTest::ValueMapShrinksToItsPage() {
  QFETCH(QSize, page);
  QFETCH(bool, fits);
  values_.LayOutLabels({"", "", "", "", "", "", "", "K"});
  for (int c = 0; c < 8; ++c) values_.SetCell(c, 15, "-123.45");
  ValueMapView view(&values_);
  view.resize(page + QSize(2, 2) * view.frameWidth());
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  MaybeSaveShot(&view, QString("std3_%1x%2").arg(page.width()).arg(page.height()));

  const bool full = page.width() >= 960 && page.height() >= 720;
  if (full) {
    QCOMPARE(view.columnWidth(7), 120);
    QCOMPARE(view.rowHeight(14), 30);
    QCOMPARE(view.rowHeight(15), 60);
  }
  const int right = view.columnViewportPosition(7) + view.columnWidth(7);
  const int bottom = view.rowViewportPosition(15) + view.rowHeight(15);
  QCOMPARE(right <= view.viewport()->width() && bottom <= view.viewport()->height(), fits);
  QCOMPARE(!view.horizontalScrollBar()->isVisible() && !view.verticalScrollBar()->isVisible(),
           fits);
  // Value rows stay the taller ones.
  QVERIFY(view.rowHeight(15) > view.rowHeight(14));

  // The text reads: no smaller than 9 points, every label and value whole in its cell.
  const QFont font = view.font();
  QVERIFY(font.pixelSize() >= 12 || font.pointSizeF() >= 9);
  const QFontMetrics metrics(font);
  QVERIFY(view.rowHeight(14) >= metrics.height() + 4);
  const QImage image = ViewportImage(&view);
  for (int row : {14, 15}) {
    const QString text = view.model()->index(row, 7).data().toString();
    QVERIFY(metrics.horizontalAdvance(text) + 4 <= view.columnWidth(7));
    const QRect cell = CellRect(&view, 7, row);
    if (cell.right() >= image.width() || cell.bottom() >= image.height()) continue;  // scrolled
    const QRect ink = InkBox(image, cell);
    QVERIFY(!ink.isEmpty());
    QVERIFY2(ink.left() > cell.left() && ink.right() < cell.right() && ink.top() > cell.top() &&
                 ink.bottom() < cell.bottom(),
             qPrintable(QString("%1: ink %2,%3 %4x%5")
                            .arg(row)
                            .arg(ink.x())
                            .arg(ink.y())
                            .arg(ink.width())
                            .arg(ink.height())));
  }
}

void GridViewsTest::FocusedCellGetsRectangleInsideBorder() {
  ShowHost();
  const QModelIndex focused = value_view_->model()->index(3, 2);
  value_view_->setFocus();
  value_view_->selectionModel()->setCurrentIndex(focused, QItemSelectionModel::NoUpdate);
  QTRY_VERIFY_WITH_TIMEOUT(value_view_->hasFocus(), 10000);
  const QImage image = ViewportImage(value_view_);
  const QRect cell = CellRect(value_view_, 2, 3);
  const QRect other = CellRect(value_view_, 3, 3);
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
  QAbstractItemModel* model = data_view_->model();
  QCOMPARE(model->rowCount(), 1);  // the headings only, before a reading
  table_.SetRowCount(20);          // 19 cycles
  data_view_->RefreshRowCount();
  QCOMPARE(model->rowCount(), 20);
  QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy reset(model, &QAbstractItemModel::modelReset);

  table_.SetRowCount(21);           // cycle 20
  QCOMPARE(model->rowCount(), 20);  // not until the view is told
  data_view_->RefreshRowCount();
  QCOMPARE(model->rowCount(), 21);
  table_.SetRowCount(22);  // cycle 21
  data_view_->RefreshRowCount();
  data_view_->RefreshRowCount();  // nothing new: no notification
  QCOMPARE(model->rowCount(), 22);
  QCOMPARE(inserted.count(), 2);
  QCOMPARE(inserted.at(0).at(1).toInt(), 20);
  QCOMPARE(inserted.at(0).at(2).toInt(), 20);
  QCOMPARE(inserted.at(1).at(1).toInt(), 21);
  QCOMPARE(inserted.at(1).at(2).toInt(), 21);

  table_.SetRowCount(5);
  data_view_->RefreshRowCount();
  QCOMPARE(model->rowCount(), 5);
  QCOMPARE(removed.count(), 1);
  QCOMPARE(removed.at(0).at(1).toInt(), 5);
  QCOMPARE(removed.at(0).at(2).toInt(), 21);
  QCOMPARE(reset.count(), 0);

  // A cell write past the announced rows brings the row count along.
  table_.SetRowCount(7);
  table_.SetCell(0, 6, "6");
  data_view_->RefreshCell(0, 6);
  QCOMPARE(model->rowCount(), 7);
  QCOMPARE(model->index(6, 0).data().toString(), QString("6"));
}

void GridViewsTest::DataTableHeadingsWidthsAndCells() {
  table_.LayOutHeadings(1);
  table_.SetRowCount(20);  // 19 cycles
  data_view_->RefreshAll();
  QCOMPARE(data_view_->model()->columnCount(), 66);
  const struct {
    int column;
    const char* heading;
    int width;
  } cases[] = {{0, "序号", 80}, {1, "时间/通道", 180}, {2, "CH1", 80},
               {9, "CH8", 80},  {10, "", 100},         {65, "", 100}};
  for (const auto& c : cases) {
    QCOMPARE(data_view_->model()->index(0, c.column).data().toString(), QString(c.heading));
    // Row 0 is shown as the heading row.
    QCOMPARE(data_view_->model()->headerData(c.column, Qt::Horizontal).toString(),
             QString(c.heading));
    QCOMPARE(data_view_->columnWidth(c.column), c.width);
  }
  QVERIFY(data_view_->isRowHidden(0));
  QVERIFY(!data_view_->horizontalHeader()->isHidden());
  QCOMPARE(data_view_->horizontalHeader()->height(), 24);
  QCOMPARE(data_view_->rowHeight(1), 24);
  QCOMPARE(data_view_->rowHeight(19), 24);

  QSignalSpy changed(data_view_->model(), &QAbstractItemModel::dataChanged);
  table_.SetCell(0, 3, "3");
  table_.SetCell(1, 3, "2024-05-06 07:08:09");
  table_.SetCell(2, 3, "-0.05");
  for (int c = 0; c < 3; ++c) data_view_->RefreshCell(c, 3);
  QCOMPARE(changed.count(), 3);
  QCOMPARE(data_view_->model()->index(3, 1).data().toString(), QString("2024-05-06 07:08:09"));
  QCOMPARE(data_view_->model()->index(3, 2).data().toString(), QString("-0.05"));
  QCOMPARE(data_view_->model()->index(4, 2).data().toString(), QString());

  // ClearDataTable empties the data rows and keeps row 0: no empty row is left for a shorter test.
  table_.ClearDataRows();
  data_view_->RefreshAll();
  QCOMPARE(data_view_->model()->index(0, 2).data().toString(), QString("CH1"));
  QCOMPARE(data_view_->model()->rowCount(), 1);
  table_.SetRowCount(20);
  data_view_->RefreshRowCount();
  QCOMPARE(data_view_->model()->index(3, 1).data().toString(), QString());

  // A later module count: the channel headings and widths are read again.
  table_.LayOutHeadings(2);
  data_view_->RefreshAll();
  QCOMPARE(data_view_->model()->index(0, 17).data().toString(), QString("CH16"));
  QCOMPARE(data_view_->model()->headerData(17, Qt::Horizontal).toString(), QString("CH16"));
  QCOMPARE(data_view_->columnWidth(17), 80);
  QVERIFY(data_view_->isRowHidden(0));  // still, after the reset
  QVERIFY(data_view_->FixedColumns()->isRowHidden(0));

  // One heading written as the acquisition does: the heading row hears of it.
  QSignalSpy headings(data_view_->model(), &QAbstractItemModel::headerDataChanged);
  table_.SetCell(18, 0, "CH17");
  data_view_->RefreshCell(18, 0);
  QCOMPARE(headings.count(), 1);
  QCOMPARE(headings.at(0).at(1).toInt(), 18);
  QCOMPARE(data_view_->model()->headerData(18, Qt::Horizontal).toString(), QString("CH17"));
}

void GridViewsTest::DataTableWithADayOfRows() {
  constexpr int kRows = 86400;
  table_.LayOutHeadings(8);
  data_view_->RefreshAll();
  for (int r = 1; r <= kRows; ++r) {
    table_.SetRowCount(r + 1);
    table_.SetCell(0, r, std::to_string(r));
    table_.SetCell(1, r, "2024-05-06 07:08:09");
    for (int c = 2; c < 66; ++c) table_.SetCell(c, r, "25.00");
    data_view_->RefreshRowCount();  // one notification per cycle, as during a test
  }
  QCOMPARE(data_view_->model()->rowCount(), kRows + 1);
  // Row 0, the headings, is the heading row above the cells.
  QCOMPARE(data_view_->verticalHeader()->length(), kRows * 24);

  pages_->setCurrentWidget(data_view_);
  ShowHost();
  data_view_->scrollToBottom();
  QCoreApplication::processEvents();
  const int bottom_row = data_view_->rowAt(data_view_->viewport()->height() - 2);
  QCOMPARE(bottom_row, kRows);
  QCOMPARE(data_view_->model()->index(bottom_row, 0).data().toString(), QString::number(kRows));
  MaybeSaveShot(data_view_, "std2_bottom");
  const QImage image = ViewportImage(data_view_);
  QVERIFY(!InkBox(image, CellRect(data_view_, 0, kRows)).isEmpty());
  data_view_->scrollToTop();
  QCOMPARE(data_view_->rowAt(1), 1);
}

void GridViewsTest::DataTableHeadingRowStaysWhenRowsScroll() {
  FillDataTable(300);
  ShowHost();
  QHeaderView* heading = data_view_->horizontalHeader();
  QVERIFY(heading->isVisible());
  const QRect heading_area = heading->geometry();
  const QImage before = data_view_->grab(heading_area).toImage();
  QVERIFY(CountPixels(before, before.rect(), IsDarkInk) > 50);  // the headings are written

  // Scrolled down, with the main view's bar or over the fixed columns: the same heading row.
  data_view_->verticalScrollBar()->setValue(150);
  QCoreApplication::processEvents();
  QCOMPARE(data_view_->indexAt(QPoint(400, 1)).row(), 151);
  MaybeSaveShot(data_view_, "std2_scrolled_down");
  QCOMPARE(data_view_->grab(heading_area).toImage(), before);
  data_view_->FixedColumns()->verticalScrollBar()->setValue(40);
  QCoreApplication::processEvents();
  QCOMPARE(data_view_->verticalScrollBar()->value(), 40);
  QCOMPARE(data_view_->grab(heading_area).toImage(), before);

  // The fixed columns show the same rows as the rest, also after rows were added at the end.
  QTableView* fixed = data_view_->FixedColumns();
  auto rows_agree = [&] {
    for (int y : {1, 30, data_view_->viewport()->height() - 2}) {
      if (fixed->rowAt(y) != data_view_->rowAt(y)) return false;
    }
    return true;
  };
  QVERIFY(rows_agree());
  data_view_->verticalScrollBar()->setValue(data_view_->verticalScrollBar()->maximum());
  for (int r = 301; r <= 340; ++r) {
    table_.SetRowCount(r + 1);
    table_.SetCell(0, r, std::to_string(r));
    data_view_->RefreshRowCount();
    data_view_->FollowNewRow(r);
    QCoreApplication::processEvents();
    QVERIFY2(rows_agree(), qPrintable(QString::number(r)));
  }
  QCOMPARE(fixed->indexAt(QPoint(5, fixed->viewport()->height() - 2)).row(), 340);
  QCOMPARE(data_view_->grab(heading_area).toImage(), before);
}

void GridViewsTest::DataTableFixedColumnsStayWhenColumnsScroll() {
  FillDataTable(300);
  ShowHost();
  data_view_->verticalScrollBar()->setValue(100);
  QTableView* fixed = data_view_->FixedColumns();
  // Over the number and time columns, heading row included.
  QCOMPARE(fixed->geometry(),
           QRect(data_view_->frameWidth(), data_view_->frameWidth(), 80 + 180,
                 data_view_->horizontalHeader()->height() + data_view_->viewport()->height()));
  QCOMPARE(data_view_->columnViewportPosition(2), 260);  // CH1 right beside them
  const QRect fixed_area = fixed->geometry();
  const QRect channels_area(fixed_area.right() + 1, fixed_area.top(), 300, fixed_area.height());
  const QImage fixed_before = data_view_->grab(fixed_area).toImage();
  const QImage channels_before = data_view_->grab(channels_area).toImage();

  data_view_->horizontalScrollBar()->setValue(data_view_->horizontalScrollBar()->maximum());
  QCoreApplication::processEvents();
  MaybeSaveShot(data_view_, "std2_scrolled_sideways");
  QCOMPARE(data_view_->grab(fixed_area).toImage(), fixed_before);
  QVERIFY(data_view_->grab(channels_area).toImage() != channels_before);
  // The last column ends at the right edge; the time of each visible row stays beside it.
  QCOMPARE(data_view_->columnViewportPosition(65) + data_view_->columnWidth(65),
           data_view_->viewport()->width());
  const int y = data_view_->rowViewportPosition(120) + 5;
  QCOMPARE(fixed->indexAt(QPoint(200, y)), data_view_->model()->index(120, 1));

  // A click on a fixed cell makes it the table's current cell.
  QTest::mouseClick(fixed->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(200, y));
  QCOMPARE(data_view_->currentIndex(), data_view_->model()->index(120, 1));
  QVERIFY(data_view_->selectionModel()->isSelected(data_view_->model()->index(120, 1)));
  // The keyboard goes on from there, in the table.
  QVERIFY(data_view_->hasFocus());
  QTest::keyClick(data_view_, Qt::Key_Down);
  QCOMPARE(data_view_->currentIndex(), data_view_->model()->index(121, 1));
}

void GridViewsTest::DataTableKeyboardBringsChannelColumnsOutFromUnderTheFixedOnes() {
  FillDataTable(50);
  ShowHost();
  data_view_->setFocus();
  data_view_->horizontalScrollBar()->setValue(data_view_->horizontalScrollBar()->maximum());
  data_view_->setCurrentIndex(data_view_->model()->index(5, 30));
  const int fixed_width = data_view_->FixedColumns()->width();
  for (int step = 0; step < 28; ++step) {
    QTest::keyClick(data_view_, Qt::Key_Left);
    const int column = data_view_->currentIndex().column();
    QVERIFY2(data_view_->columnViewportPosition(column) >= fixed_width,
             qPrintable(QString::number(column)));
  }
  QCOMPARE(data_view_->currentIndex().column(), 2);
  QCOMPARE(data_view_->horizontalScrollBar()->value(), 0);
  // Into the time column: the channel columns stay where they are.
  data_view_->horizontalScrollBar()->setValue(200);
  QTest::keyClick(data_view_, Qt::Key_Left);
  QCOMPARE(data_view_->currentIndex(), data_view_->model()->index(5, 1));
  QCOMPARE(data_view_->horizontalScrollBar()->value(), 200);
  QTest::keyClick(data_view_, Qt::Key_Right);  // CH1 comes out from under the fixed columns
  QCOMPARE(data_view_->currentIndex(), data_view_->model()->index(5, 2));
  QCOMPARE(data_view_->columnViewportPosition(2), fixed_width);
}

// Names of 24 characters on every channel: the columns keep the widths they have without names,
// each label is cut with "…" and its tip has it whole; a label that fits has no tip.
void GridViewsTest::LongChannelNamesAreCutNotWidened() {
  const std::vector<std::string> types = {"K"};
  values_.LayOutLabels(types);
  ValueMapView view(&values_);
  view.resize(QSize(860, 600) + QSize(2, 2) * view.frameWidth());
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  std::vector<int> widths;
  for (int c = 0; c < 8; ++c) widths.push_back(view.columnWidth(c));

  tcs::ChannelTable names;
  for (int n = 1; n <= 64; ++n) {
    names.MutableRow(n).name = "温升试验轴承端盖测点名称很长的一个通道名称甲" + std::to_string(n % 10) + "号";
  }
  names.MutableRow(9).name = "";  // CH9 keeps its short label
  values_.LayOutLabels(types, &names);
  view.RefreshAll();
  QTest::qWait(20);
  MaybeSaveShot(&view, "std3_long_names");
  for (int c = 0; c < 8; ++c) QCOMPARE(view.columnWidth(c), widths[static_cast<size_t>(c)]);
  QVERIFY(!view.horizontalScrollBar()->isVisible());

  const QModelIndex ch1 = view.model()->index(0, 0);
  const QString label = ch1.data().toString();
  QVERIFY(label.startsWith(QStringLiteral("CH1 温升试验")));
  QCOMPARE(ch1.data(Qt::ToolTipRole).toString(), label);
  const QString cut = tcs::ui::FittedCellText(label, view.font(), view.columnWidth(0));
  QVERIFY(cut.endsWith(QChar(0x2026)));
  QVERIFY(cut.startsWith(QStringLiteral("CH1 ")));
  QVERIFY(QFontMetrics(view.font()).horizontalAdvance(cut) <= view.columnWidth(0));
  // The ink stays inside the cell (CH2's: CH1's has the focus frame).
  const QImage image = ViewportImage(&view);
  const QRect cell = CellRect(&view, 1, 0);
  const QRect ink = InkBox(image, cell);
  QVERIFY(!ink.isEmpty());
  QVERIFY(ink.left() > cell.left() && ink.right() < cell.right());
  // Short labels and the values have no tip.
  QVERIFY(!view.model()->index(2, 0).data(Qt::ToolTipRole).isValid());  // CH9
  values_.SetCell(0, 1, "25.3");
  QVERIFY(!view.model()->index(1, 0).data(Qt::ToolTipRole).isValid());
}

QTEST_MAIN(GridViewsTest)
#include "grid_views_test.moc"
