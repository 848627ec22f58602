// The main window's three grids: the channel list std1, the value map std3, the data table std2.
#pragma once

#include <QPointer>
#include <QTableView>

class QEvent;
class QResizeEvent;

#include "grids/grids.h"

namespace tcs::ui {

class TextGridModel;
class DataTableModel;

// The channel list. Only column 1, rows 0..9 except 5 and 6, can be selected and is then edited
// in place; moving to any other cell is refused and the keyboard focus goes to the focus target.
// A left click marks the row under the pointer (HighlightRow, -1 outside the cells), which is
// drawn yellow where a cell is neither selected nor focused.
class ChannelListView : public QTableView {
  Q_OBJECT

 public:
  ChannelListView(tcs::ChannelList* grid, QWidget* parent = nullptr);
  void RefreshCell(int column, int row);  // after the core object changed
  void RefreshAll();                      // after LayOut
  // A heat-run text of the list changed (row -1: they were cleared). The third column, with
  // the rise, the rate and "稳定", is shown while the list has any; true when it came or went.
  bool RefreshHeat(int row);
  bool HeatColumnShown() const;
  static constexpr int kHeatColumnWidth = 190;
  // The columns at their own widths (150 each, the heat column's) where the list's width holds
  // them; else shrunk in one proportion to fit it, never below what their usual texts need
  // (a scroll bar beyond that). The list's width is the window's to choose, never the columns'.
  void FitColumns();
  // The tip of the heat-run column's heading and cells.
  void SetHeatTip(const QString& tip);
  int HighlightRow() const { return highlight_row_; }
  void SetHighlightRow(int row);    // -1 none
  void SetFocusTarget(QWidget* w);  // where focus goes when a cell is refused (r1)

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

 private:
  void Refuse();  // std1SelectCell's answer for a cell that may not be selected

  tcs::ChannelList* grid_;
  TextGridModel* model_;
  int highlight_row_ = -1;
  bool entering_ = false;  // focus arriving: the current cell is set without opening an editor
  QPointer<QWidget> focus_target_;
};

// The value map: 8 x 16 cells, label rows 30 px, value rows 60 px, columns 120 px, text
// centred. Where the page is smaller, the cells shrink in proportion so that all eight modules
// fit, never below the size their text needs; only below that do scroll bars appear.
class ValueMapView : public QTableView {
  Q_OBJECT

 public:
  ValueMapView(tcs::ValueMap* grid, QWidget* parent = nullptr);
  void RefreshCell(int column, int row);
  void RefreshAll();
  // As wide as all eight columns at their least width (and a vertical scroll bar, should the
  // page be too low for the rows): a page narrower than that would cut the last modules off.
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void FitToPage();
  // The least width of a column: the widest label without a channel name or value, whole.
  int LeastColumnWidth() const;

  tcs::ValueMap* grid_;
  TextGridModel* model_;
};

// The data table: row r holds cycle r. Its row 0, the headings, is shown as the view's own
// heading row, which stays in place while the rows scroll; the number and time columns stay
// on the left while the channel columns scroll sideways (a second view over the first two
// columns, sharing the model and the selection). Cells are read from the core object when
// painted, so many thousands of rows stay cheap.
class DataTableView : public QTableView {
  Q_OBJECT

 public:
  // The columns that stay on the left: number and time.
  static constexpr int kFixedColumns = 2;

  DataTableView(tcs::DataTable* table, QWidget* parent = nullptr);
  void RefreshCell(int column, int row);
  void RefreshRowCount();
  void RefreshAll();  // also re-reads widths and headings
  // Row `row` has just received the newest readings: it is scrolled into view when the user
  // was watching the newest ones (the row before it on screen); a user who scrolled away from
  // them stays where they are.
  void FollowNewRow(int row);
  // The view over the fixed columns (for tests and pictures).
  QTableView* FixedColumns() const { return fixed_; }

  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void updateGeometries() override;

 private:
  void ApplyWidths();
  void HideHeadingRow();
  void PlaceFixedColumns();
  int FixedWidth() const;
  bool RowOnScreen(int row) const;

  tcs::DataTable* table_;
  DataTableModel* model_;
  QTableView* fixed_ = nullptr;  // made after the model is set, which lays out already
};

}  // namespace tcs::ui
