// Qt table models that present the core grid objects (channel list, value map, data table).
#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "grids/grids.h"

namespace tcs::ui {

// A fixed-size text grid (channel list or value map). Cells are read from the core object on
// demand. When `editable` is set, the cells it accepts are selectable and editable and user
// edits are written back into the grid.
class TextGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using EditablePredicate = bool (*)(int column, int row);

  TextGridModel(tcs::TextGrid* grid, EditablePredicate editable, bool selectable,
                QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  bool IsEditable(int column, int row) const;
  // The tool tip of a cell (Qt::ToolTipRole); none when not set or when it gives an empty text.
  void SetToolTip(std::function<QString(int column, int row)> tip) { tip_ = std::move(tip); }
  void CellChanged(int column, int row);  // the core cell was written
  void Reload();  // the core grid was laid out again (a reset only if its shape changed)

 private:
  tcs::TextGrid* grid_;
  EditablePredicate editable_;
  std::function<QString(int column, int row)> tip_;
  bool selectable_;
  int rows_;
  int columns_;
};

// The data table. Rows are announced to views only through RefreshRowCount, which turns the
// difference to the core object's row count into row insertions or removals. Row 0's texts,
// the headings, are also the horizontal header's.
class DataTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit DataTableModel(tcs::DataTable* table, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  void CellChanged(int column, int row);
  void RefreshRowCount();
  void Reload();

  // Reads rows first .. first + count - 1 (DataTable::kColumns cells each) from elsewhere.
  using RowReader = std::function<void(int first, int count, std::vector<std::string>* cells)>;
  // Shows `rows` rows read through `reader` instead of the table's (an archived test): blocks
  // of rows are read when first painted and a few blocks are kept. An empty reader goes back
  // to the table. Followed by a reset.
  void SetRowReader(RowReader reader, int rows);
  bool HasRowReader() const { return static_cast<bool>(reader_); }
  // The rows read through the reader that follow a lost connection, by their time (column 1):
  // what their marks say (InstrumentGaps of the test's lines). Emptied with the reader.
  void SetReaderGaps(std::map<std::string, std::string> gaps) { reader_gaps_ = std::move(gaps); }
  // What the row's mark says when its reading is the first after a lost connection; "" else.
  std::string GapText(int row) const;

 private:
  static constexpr int kBlockRows = 128;
  static constexpr size_t kKeptBlocks = 16;
  struct Block {
    int first = 0;
    std::vector<std::string> cells;
  };
  const std::string& ReaderCell(int column, int row) const;

  tcs::DataTable* table_;
  int rows_;
  RowReader reader_;
  int reader_rows_ = 0;
  std::map<std::string, std::string> reader_gaps_;
  mutable std::list<Block> blocks_;  // most recently used first
};

}  // namespace tcs::ui
