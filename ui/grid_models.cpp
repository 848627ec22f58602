// Qt table models that present the core grid objects (channel list, value map, data table).
#include "ui/grid_models.h"

#include <QString>
#include <algorithm>

namespace tcs::ui {

namespace {

// Passes the size explicitly, so the whole string is decoded as UTF-8.
QString ToQString(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The row and column counts are cached at construction and reported until Reload, so a change in
// the grid's shape must be followed by Reload. grid_ is read on every data and setData call.
TextGridModel::TextGridModel(tcs::TextGrid* grid, EditablePredicate editable, bool selectable,
                             QObject* parent)
    : QAbstractTableModel(parent),
      grid_(grid),
      editable_(editable),
      selectable_(selectable),
      rows_(grid->RowCount()),
      columns_(grid->ColumnCount()) {}

// A flat table: children of any valid index have no rows.
int TextGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int TextGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

// Display and edit roles both return the cell text, so an editor opens with the current value. A
// tooltip is given only when tip_ returns non-empty text.
QVariant TextGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return QVariant();
  if (role == Qt::DisplayRole || role == Qt::EditRole) {
    return ToQString(grid_->Cell(index.column(), index.row()));
  }
  if (role == Qt::ToolTipRole && tip_) {
    const QString tip = tip_(index.column(), index.row());
    if (!tip.isEmpty()) return tip;
  }
  return QVariant();
}

// Only cells the predicate allows are written, and only for EditRole. dataChanged then makes views
// repaint the cell.
bool TextGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  if (!IsEditable(index.column(), index.row())) return false;
  grid_->SetCell(index.column(), index.row(), value.toString().toStdString());
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

// When a predicate is set, read-only cells are neither selectable nor editable, whatever
// selectable_ says; selectable_ counts only without a predicate.
Qt::ItemFlags TextGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled;
  if (editable_ != nullptr) {
    if (IsEditable(index.column(), index.row())) f |= Qt::ItemIsSelectable | Qt::ItemIsEditable;
  } else if (selectable_) {
    f |= Qt::ItemIsSelectable;
  }
  return f;
}

bool TextGridModel::IsEditable(int column, int row) const {
  return editable_ != nullptr && editable_(column, row);
}

// Coordinates outside the cached counts are ignored, so a grid that has grown needs Reload before
// its new cells are signalled.
void TextGridModel::CellChanged(int column, int row) {
  if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return;
  QModelIndex i = index(row, column);
  emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
}

// A shape change needs a reset, with the new counts read between beginResetModel and
// endResetModel.
void TextGridModel::Reload() {
  if (grid_->RowCount() == rows_ && grid_->ColumnCount() == columns_) {
    // Same shape: every cell is read again; a reset would also close an open editor and lose
    // the current cell.
    if (rows_ > 0 && columns_ > 0) {
      emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1),
                       {Qt::DisplayRole, Qt::EditRole});
    }
    return;
  }
  beginResetModel();
  rows_ = grid_->RowCount();
  columns_ = grid_->ColumnCount();
  endResetModel();
}

// Rows come either straight from table_, or from reader_ when one is set. rows_ caches the table's
// count.
DataTableModel::DataTableModel(tcs::DataTable* table, QObject* parent)
    : QAbstractTableModel(parent), table_(table), rows_(table->RowCount()) {}

int DataTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : (reader_ ? reader_rows_ : rows_);
}

int DataTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : tcs::DataTable::kColumns;
}

QVariant DataTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return QVariant();
  if (role == Qt::ToolTipRole) {
    const std::string gap = GapText(index.row());
    return gap.empty() ? QVariant() : QVariant(ToQString(gap));
  }
  if (role != Qt::DisplayRole) return QVariant();
  if (reader_) return ToQString(ReaderCell(index.column(), index.row()));
  return ToQString(table_->Cell(index.column(), index.row()));
}

// The header text is row 0 of whichever source is active, so a change to row 0 also signals the
// header.
QVariant DataTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= tcs::DataTable::kColumns) {
    return QVariant();
  }
  if (role == Qt::DisplayRole) {
    return ToQString(reader_ ? ReaderCell(section, 0) : table_->Cell(section, 0));
  }
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
  return QVariant();
}

// Row r lies in the block starting at r - r % kBlockRows. blocks_ is kept most recent first: a hit
// is moved to the front, and a miss reads the block (the last block may be shorter) and pushes it
// to the front, dropping the oldest past kKeptBlocks. The returned reference points into the
// cached block and lasts only while that block is kept.
const std::string& DataTableModel::ReaderCell(int column, int row) const {
  const int first = row / kBlockRows * kBlockRows;
  auto it = blocks_.begin();
  while (it != blocks_.end() && it->first != first) ++it;
  if (it == blocks_.end()) {
    Block block;
    block.first = first;
    reader_(first, std::min(kBlockRows, reader_rows_ - first), &block.cells);
    blocks_.push_front(std::move(block));
    if (blocks_.size() > kKeptBlocks) blocks_.pop_back();
  } else if (it != blocks_.begin()) {
    blocks_.splice(blocks_.begin(), blocks_, it);
  }
  static const std::string kEmpty;
  const size_t at = static_cast<size_t>(row - first) * tcs::DataTable::kColumns + column;
  const std::vector<std::string>& cells = blocks_.front().cells;
  return at < cells.size() ? cells[at] : kEmpty;
}

// In reader mode, gaps are looked up by the row's column 1 text. Row 0 and rows past reader_rows_
// have no gap.
std::string DataTableModel::GapText(int row) const {
  if (!reader_) return table_->GapBefore(row);
  if (reader_gaps_.empty() || row < 1 || row >= reader_rows_) return "";
  const auto it = reader_gaps_.find(ReaderCell(1, row));
  return it == reader_gaps_.end() ? "" : it->second;
}

// Everything happens inside one reset. A null reader returns to the table with no reader rows, and
// a negative row count becomes 0. The cache is dropped because its blocks belong to the old
// reader, and rows_ is read again because table changes are ignored while a reader is set.
void DataTableModel::SetRowReader(RowReader reader, int rows) {
  beginResetModel();
  reader_gaps_.clear();
  reader_ = std::move(reader);
  reader_rows_ = reader_ ? std::max(rows, 0) : 0;
  blocks_.clear();
  rows_ = table_->RowCount();
  endResetModel();
}

Qt::ItemFlags DataTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void DataTableModel::CellChanged(int column, int row) {
  if (reader_) return;  // the table is not shown
  // A row past the cached count is inserted first, so the view knows it before dataChanged names
  // it.
  if (row >= rows_) RefreshRowCount();
  if (column < 0 || row < 0 || column >= tcs::DataTable::kColumns || row >= rows_) return;
  QModelIndex i = index(row, column);
  emit dataChanged(i, i, {Qt::DisplayRole});
  if (row == 0) emit headerDataChanged(Qt::Horizontal, column, column);
}

// Adds or removes only the difference at the end instead of resetting, so views keep their
// selection and scroll position. For example, with rows_ 10 and 12 in the table, rows 10 and 11
// are inserted.
void DataTableModel::RefreshRowCount() {
  if (reader_) return;
  const int now = table_->RowCount();
  if (now > rows_) {
    beginInsertRows(QModelIndex(), rows_, now - 1);
    rows_ = now;
    endInsertRows();
  } else if (now < rows_) {
    beginRemoveRows(QModelIndex(), now, rows_ - 1);
    rows_ = now;
    endRemoveRows();
  }
}

// A full reset that also drops cached reader blocks, so they are read again; reader_rows_ is kept.
void DataTableModel::Reload() {
  beginResetModel();
  blocks_.clear();
  rows_ = table_->RowCount();
  endResetModel();
}

}  // namespace tcs::ui
