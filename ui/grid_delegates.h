// Owner drawing of the grid cells: the channel list's rules and the centred cells of the others.
#pragma once

#include <QColor>
#include <QStyledItemDelegate>
#include <functional>

namespace tcs::ui {

// Fill and text colours the channel list uses besides the palette's own.
inline const QColor kLabelFill(0xFF, 0xFB, 0xF0);      // cream, column 0
inline const QColor kHeadingText(0x00, 0x00, 0xFF);    // rows 5 and 10 of column 0
inline const QColor kHighlightFill(0xFF, 0xFF, 0x00);  // the highlighted row
// A reading in alarm: white bold text on red; a selected one keeps the selection fill inside a
// red frame.
inline const QColor kAlarmFill(0xD0, 0x10, 0x10);

// The channel list: column 0 cream with black text (blue for the section rows 5 and 10), text at
// the cell's top-left without margin, the highlighted row yellow where the cell is neither
// selected nor focused. Column 1 keeps the palette's normal or selection colours.
class ChannelListDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  ChannelListDelegate(std::function<int()> highlight_row, QObject* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 private:
  std::function<int()> highlight_row_;
};

// A cell's text on one line in `width` pixels: whole when it fits, else cut at the right with
// "…" (a long channel name in a value map label). CellTextFits says which.
QString FittedCellText(const QString& text, const QFont& font, int width);
bool CellTextFits(const QString& text, const QFont& font, int width);

// The value map and the data table: the palette's normal or selection fill, the text on one line
// centred both ways (cut with "…" when wider than the cell), and a dotted focus rectangle 1 pixel inside the focused cell's border. A cell
// that `alarm` (column, row) names is drawn in the alarm look.
class CenteredCellDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using AlarmTest = std::function<bool(int column, int row)>;
  explicit CenteredCellDelegate(QObject* parent = nullptr, AlarmTest alarm = {});
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 private:
  AlarmTest alarm_;
};

}  // namespace tcs::ui
