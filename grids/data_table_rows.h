// The data table as the detail export's row source.
#pragma once

#include <string>
#include <vector>

#include "grids/grids.h"
#include "reports/detail_export.h"

namespace tcs {

// Reads a DataTable in place; whoever uses it makes sure nothing changes the table meanwhile.
class DataTableRows : public GridRows {
 public:
  explicit DataTableRows(const DataTable& table) : table_(table) {}
  int RowCount() const override { return table_.RowCount(); }
  int ColumnCount() const override { return table_.ColumnCount(); }
  void Read(int first, int count, std::vector<std::string>* cells) override;

 private:
  const DataTable& table_;
};

}  // namespace tcs
