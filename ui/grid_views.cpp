// The main window's three grids: the channel list std1, the value map std3, the data table std2.
#include "ui/grid_views.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

#include "ui/grid_delegates.h"
#include "ui/grid_models.h"

namespace tcs::ui {

namespace {

// Fixed sections, no headers, grid lines: the common frame of the three grids.
void SetUpGrid(QTableView* view) {
  view->horizontalHeader()->hide();
  view->verticalHeader()->hide();
  view->horizontalHeader()->setMinimumSectionSize(1);
  view->verticalHeader()->setMinimumSectionSize(1);
  view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->setShowGrid(true);
  view->setWordWrap(false);
  view->setCornerButtonEnabled(false);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectItems);
}

void ApplyGridSizes(QTableView* view, const tcs::TextGrid& grid) {
  QHeaderView* h = view->horizontalHeader();
  QHeaderView* v = view->verticalHeader();
  if (grid.ColumnCount() > 0) h->setDefaultSectionSize(grid.ColumnWidth(0));
  if (grid.RowCount() > 0) v->setDefaultSectionSize(grid.RowHeight(0));
  for (int c = 0; c < grid.ColumnCount(); ++c) h->resizeSection(c, grid.ColumnWidth(c));
  for (int r = 0; r < grid.RowCount(); ++r) v->resizeSection(r, grid.RowHeight(r));
}

}  // namespace

// ---- channel list ------------------------------------------------------------------------

ChannelListView::ChannelListView(tcs::ChannelList* grid, QWidget* parent)
    : QTableView(parent), grid_(grid) {
  setObjectName("std1");
  model_ = new TextGridModel(grid, &tcs::ChannelList::IsEditable, false, this);
  setModel(model_);
  setItemDelegate(new ChannelListDelegate([this] { return highlight_row_; }, this));
  SetUpGrid(this);
  setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                  QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  ApplyGridSizes(this, *grid_);
}

void ChannelListView::RefreshCell(int column, int row) { model_->CellChanged(column, row); }

void ChannelListView::RefreshAll() {
  // The channels are labelled again when the instrument reports its modules, perhaps while the
  // user types a report field: what is typed so far goes into the grid first, and the editor
  // stays open with it.
  if (QWidget* editor = indexWidget(currentIndex())) commitData(editor);
  model_->Reload();
  ApplyGridSizes(this, *grid_);
}

void ChannelListView::SetHighlightRow(int row) {
  if (row == highlight_row_) return;
  highlight_row_ = row;
  viewport()->update();
}

void ChannelListView::SetFocusTarget(QWidget* w) { focus_target_ = w; }

void ChannelListView::Refuse() {
  if (QWidget* editor = indexWidget(currentIndex())) {
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
  if (focus_target_) focus_target_->setFocus(Qt::OtherFocusReason);
}

void ChannelListView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->accept();  // other buttons neither highlight nor select
    return;
  }
  const QModelIndex index = indexAt(event->position().toPoint());
  SetHighlightRow(index.isValid() ? index.row() : -1);
  if (!index.isValid()) {
    event->accept();
    return;
  }
  if (!model_->IsEditable(index.column(), index.row())) {
    event->accept();
    Refuse();
    return;
  }
  QTableView::mousePressEvent(event);
  // A click on the current cell edits it too, even when focus arrived there without a click.
  if (currentIndex() == index && state() != EditingState) {
    edit(index, QAbstractItemView::CurrentChanged, event);
  }
}

void ChannelListView::mouseMoveEvent(QMouseEvent* event) {
  // Dragging the pointer over the grid must not carry the current cell onto a refused one.
  const QModelIndex index = indexAt(event->position().toPoint());
  if ((event->buttons() & Qt::LeftButton) &&
      (!index.isValid() || !model_->IsEditable(index.column(), index.row()))) {
    event->accept();
    return;
  }
  QTableView::mouseMoveEvent(event);
}

void ChannelListView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (event->button() != Qt::LeftButton || !index.isValid() ||
      !model_->IsEditable(index.column(), index.row())) {
    event->accept();
    return;
  }
  QTableView::mouseDoubleClickEvent(event);
}

void ChannelListView::focusInEvent(QFocusEvent* event) {
  entering_ = true;
  QTableView::focusInEvent(event);
  entering_ = false;
}

bool ChannelListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  if (entering_ && trigger == QAbstractItemView::CurrentChanged) return false;
  return QTableView::edit(index, trigger, event);
}

QModelIndex ChannelListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  const QModelIndex current = currentIndex();
  if (!current.isValid()) {
    // Entering the grid without a current cell lands on the first editable one.
    return model_->index(0, 1);
  }
  const QModelIndex next = QTableView::moveCursor(action, modifiers);
  if (!next.isValid() || next == current) return next;
  if (!model_->IsEditable(next.column(), next.row())) {
    Refuse();
    return current;
  }
  return next;
}

// ---- value map ---------------------------------------------------------------------------

ValueMapView::ValueMapView(tcs::ValueMap* grid, QWidget* parent) : QTableView(parent), grid_(grid) {
  setObjectName("std3");
  model_ = new TextGridModel(grid, nullptr, true, this);
  setModel(model_);
  setItemDelegate(new CenteredCellDelegate(this));
  SetUpGrid(this);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  ApplyGridSizes(this, *grid_);
}

void ValueMapView::RefreshCell(int column, int row) { model_->CellChanged(column, row); }

void ValueMapView::RefreshAll() {
  model_->Reload();
  ApplyGridSizes(this, *grid_);
}

// ---- data table --------------------------------------------------------------------------

DataTableView::DataTableView(tcs::DataTable* table, QWidget* parent)
    : QTableView(parent), table_(table) {
  setObjectName("std2");
  model_ = new DataTableModel(table, this);
  setModel(model_);
  setItemDelegate(new CenteredCellDelegate(this));
  SetUpGrid(this);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Every row has the same height: the view never asks the rows one by one.
  verticalHeader()->setDefaultSectionSize(tcs::DataTable::kRowHeight);
  ApplyWidths();
}

void DataTableView::ApplyWidths() {
  QHeaderView* h = horizontalHeader();
  h->setDefaultSectionSize(tcs::DataTable::kDefaultColumnWidth);
  for (int c = 0; c < table_->ColumnCount(); ++c) h->resizeSection(c, table_->ColumnWidth(c));
}

void DataTableView::RefreshCell(int column, int row) { model_->CellChanged(column, row); }

void DataTableView::RefreshRowCount() { model_->RefreshRowCount(); }

bool DataTableView::RowOnScreen(int row) const {
  const int top = rowViewportPosition(row);
  return row >= 0 && row < model_->rowCount() && top + rowHeight(row) > 0 &&
         top < viewport()->height();
}

void DataTableView::FollowNewRow(int row) {
  if (row < 1 || row >= model_->rowCount()) return;
  const bool watching = row == 1 || RowOnScreen(row - 1);
  const bool whole_on_screen = rowViewportPosition(row) >= 0 &&
                               rowViewportPosition(row) + rowHeight(row) <= viewport()->height();
  if (!watching || whole_on_screen) return;
  // Only the rows move: the columns stay where the user put them.
  const int column_offset = horizontalScrollBar()->value();
  updateGeometries();  // the scroll range must already cover a row added just now
  scrollTo(model_->index(row, 0), QAbstractItemView::EnsureVisible);
  horizontalScrollBar()->setValue(column_offset);
}

void DataTableView::RefreshAll() {
  model_->Reload();
  verticalHeader()->setDefaultSectionSize(tcs::DataTable::kRowHeight);
  ApplyWidths();
}

}  // namespace tcs::ui
