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
// Readings that are no longer current (the instrument is lost): grey text on a grey fill (a
// pale red one for a channel that was in alarm), with the time they were taken beneath.
inline const QColor kStaleFill(0xE4, 0xE4, 0xE4);
inline const QColor kStaleAlarmFill(0xEC, 0xB8, 0xB8);
inline const QColor kStaleText(0x80, 0x80, 0x80);
// The first reading after a lost connection: a line along the top of its row, its time in red.
inline const QColor kGapMark(0xC0, 0x00, 0x00);

// How a cell is marked besides its text.
struct CellMark {
  bool stale = false;  // a last reading while the instrument is lost
  QString note;        // drawn small beneath a stale reading ("最后读数 10:00:05")
  bool after_gap = false;  // the row's reading is the first after a lost connection
};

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
// `mark` (column, row), when given, adds the looks of a CellMark.
class CenteredCellDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using AlarmTest = std::function<bool(int column, int row)>;
  using MarkOf = std::function<CellMark(int column, int row)>;
  explicit CenteredCellDelegate(QObject* parent = nullptr, AlarmTest alarm = {},
                                MarkOf mark = {});
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 private:
  AlarmTest alarm_;
  MarkOf mark_;
};

}  // namespace tcs::ui
