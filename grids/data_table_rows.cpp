// The data table's cells, a block of rows at a time, for the detail export.
#include "grids/data_table_rows.h"

#include <algorithm>

namespace tcs {

void DataTableRows::Read(int first, int count, std::vector<std::string>* cells) {
  const int columns = table_.ColumnCount();
  cells->resize(static_cast<size_t>(std::max(count, 0)) * columns);
  for (int r = 0; r < count; ++r) {
    for (int c = 0; c < columns; ++c) {
      (*cells)[static_cast<size_t>(r) * columns + c] = table_.Cell(c, first + r);
    }
  }
}

}  // namespace tcs
