// Owner drawing of the grid cells: the channel list's rules and the centred cells of the others.
#include "ui/grid_delegates.h"

#include <QPainter>
#include <algorithm>
#include <utility>

namespace tcs::ui {

namespace {

QPalette::ColorGroup GroupOf(const QStyleOptionViewItem& o) {
  if (!(o.state & QStyle::State_Enabled)) return QPalette::Disabled;
  return (o.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
}

// The colours the grid itself prepares for a cell: normal, or selection colours.
void GridColours(const QStyleOptionViewItem& o, QColor* fill, QColor* text) {
  const QPalette::ColorGroup cg = GroupOf(o);
  if (o.state & QStyle::State_Selected) {
    *fill = o.palette.color(cg, QPalette::Highlight);
    *text = o.palette.color(cg, QPalette::HighlightedText);
  } else {
    *fill = o.palette.color(cg, QPalette::Base);
    *text = o.palette.color(cg, QPalette::Text);
  }
}

// Fills the cell and draws its text on one line with the given alignment; a centred text wider
// than the cell is cut with "…".
void DrawCell(QPainter* painter, const QStyleOptionViewItem& o, const QColor& fill,
              const QColor& text, Qt::Alignment alignment) {
  painter->fillRect(o.rect, fill);
  painter->setFont(o.font);
  painter->setPen(text);
  const QString shown =
      (alignment & Qt::AlignHCenter) ? FittedCellText(o.text, o.font, o.rect.width()) : o.text;
  painter->drawText(o.rect, static_cast<int>(alignment) | Qt::TextSingleLine, shown);
}

// Room left and right of a cut text.
constexpr int kTextMargin = 2;

}  // namespace

bool CellTextFits(const QString& text, const QFont& font, int width) {
  return QFontMetrics(font).horizontalAdvance(text) <= width;
}

QString FittedCellText(const QString& text, const QFont& font, int width) {
  if (CellTextFits(text, font, width)) return text;
  return QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, width - 2 * kTextMargin));
}

ChannelListDelegate::ChannelListDelegate(std::function<int()> highlight_row, QObject* parent)
    : QStyledItemDelegate(parent), highlight_row_(std::move(highlight_row)) {}

void ChannelListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  QStyleOptionViewItem o(option);
  initStyleOption(&o, index);
  QColor fill;
  QColor text;
  GridColours(o, &fill, &text);
  const int column = index.column();
  const int row = index.row();
  if (column == 0) {
    fill = kLabelFill;
    text = Qt::black;
    if (row == 5 || row == 10) text = kHeadingText;
  }
  const bool selected = o.state & QStyle::State_Selected;
  const bool focused = o.state & QStyle::State_HasFocus;
  if (!selected && !focused && highlight_row_ && row == highlight_row_()) fill = kHighlightFill;

  painter->save();
  DrawCell(painter, o, fill, text, Qt::AlignLeft | Qt::AlignTop);
  painter->restore();
}

CenteredCellDelegate::CenteredCellDelegate(QObject* parent, AlarmTest alarm, MarkOf mark)
    : QStyledItemDelegate(parent), alarm_(std::move(alarm)), mark_(std::move(mark)) {}

void CenteredCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  QStyleOptionViewItem o(option);
  initStyleOption(&o, index);
  QColor fill;
  QColor text;
  GridColours(o, &fill, &text);
  const bool alarm = alarm_ && alarm_(index.column(), index.row());
  const CellMark mark = mark_ ? mark_(index.column(), index.row()) : CellMark();
  const bool selected = o.state & QStyle::State_Selected;
  if (alarm && !selected) {
    fill = kAlarmFill;
    text = Qt::white;
    o.font.setBold(true);
  }
  if (mark.stale) {
    if (!selected) fill = alarm ? kStaleAlarmFill : kStaleFill;
    text = kStaleText;
  }
  if (mark.after_gap && index.column() == 1 && !selected) text = kGapMark;

  painter->save();
  if (mark.stale && !mark.note.isEmpty() && !o.text.isEmpty()) {
    // The reading a little above the middle, the time it was taken small beneath it.
    QFont small = o.font;
    small.setBold(false);
    small.setPointSizeF(std::max(6.0, o.font.pointSizeF() * 0.8));
    const int note_height = QFontMetrics(small).height();
    DrawCell(painter, o, fill, text, Qt::AlignCenter);
    if (o.rect.height() >= QFontMetrics(o.font).height() + 2 * note_height) {
      painter->setFont(small);
      const QRect note = o.rect.adjusted(0, o.rect.height() - note_height - 2, 0, -2);
      painter->drawText(note, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine,
                        FittedCellText(mark.note, small, o.rect.width()));
    }
  } else {
    DrawCell(painter, o, fill, text, Qt::AlignCenter);
  }
  if (mark.after_gap) {
    // The gap lies between this row and the one above: a line along the top, as the chart's
    // curves break there.
    painter->setPen(QPen(kGapMark, 2));
    painter->drawLine(o.rect.left(), o.rect.top() + 1, o.rect.right(), o.rect.top() + 1);
  }
  if (alarm && selected) {
    painter->setPen(QPen(kAlarmFill, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(o.rect.adjusted(1, 1, -1, -1));
  }
  if (o.state & QStyle::State_HasFocus) {
    // A rectangle 1 pixel inside the border: its outline lies on the second pixel of each side.
    const QRect r = o.rect.adjusted(1, 1, -2, -2);
    painter->setPen(QPen(text, 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(r);
  }
  painter->restore();
}

}  // namespace tcs::ui
