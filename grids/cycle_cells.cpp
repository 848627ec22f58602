// A cycle's result, the identity and the channel headings written into the grids.
#include "grids/cycle_cells.h"

#include "channels/channel_table.h"

namespace tcs {

// Each cell written is also recorded in the returned CycleCells, in write order, so the caller
// redraws only those. The cycle number is the data table row, and the data table reserves two more
// than the readings for the number and time columns.
CycleCells ShowCycle(const CycleResult& result, const MainGrids& grids) {
  CycleCells cells;
  ChannelList& list = *grids.channel_list;
  DataTable& table = *grids.data_table;
  ValueMap& map = *grids.value_map;
  const int row = result.cycle;
  cells.channel_list.reserve(result.readings.size());
  cells.data_table.reserve(result.readings.size() + 2);
  cells.value_map.reserve(result.readings.size());
  const auto data = [&](int column, const std::string& text) {
    table.SetCell(column, row, text);
    cells.data_table.push_back({column, row});
  };
  data(0, std::to_string(row));
  data(1, result.time);
  for (const ChannelReading& r : result.readings) {
    const GridCell statistics{1, ChannelList::ChannelRow(r.channel)};
    list.SetCell(statistics.column, statistics.row, r.statistics);
    cells.channel_list.push_back(statistics);
    data(DataTable::ChannelColumn(r.channel), r.value);
    const GridCell value{ValueMap::ValueColumn(r.channel), ValueMap::ValueRow(r.channel)};
    map.SetCell(value.column, value.row, r.value);
    cells.value_map.push_back(value);
  }
  // A cycle that follows a lost instrument marks the gap on its row and records column 1, the time
  // cell, as changed; the value map stops drawing its readings as stale.
  if (result.back) {
    table.SetGapBefore(row, result.gap);
    cells.data_table.push_back({1, row});
    map.SetStale(false, "");
    cells.value_map_stale_changed = true;
  }
  for (const auto& [channel, alarm] : result.alarm_marks) {
    map.SetAlarm(channel, alarm);
    cells.value_map.push_back({ValueMap::ValueColumn(channel), ValueMap::ValueRow(channel)});
  }
  for (int channel : result.readings_in_alarm) {
    table.SetAlarm(DataTable::ChannelColumn(channel), row, true);
    cells.data_table.push_back({DataTable::ChannelColumn(channel), row});
  }
  // Heat texts live beside the channel list's cells, so only their rows are recorded, not grid
  // cells.
  for (const auto& [channel, text] : result.heat) {
    list.SetHeatText(ChannelList::ChannelRow(channel), text);
    cells.heat_rows.push_back(ChannelList::ChannelRow(channel));
  }
  // The row count includes heading row 0, so showing row 5 needs at least 6 rows; a table already
  // that long is left alone and rows_grew stays false.
  if (result.taken) {
    // The headings and the rows through this one.
    if (table.RowCount() < row + 1) {
      table.SetRowCount(row + 1);
      cells.rows_grew = true;
    }
    cells.new_row = row;
    if (result.stored_through > 0) table.SetStoredThrough(result.stored_through);
  }
  return cells;
}

// The loop also stops at the last table column, so at most 64 headings are written whatever
// channels says; names and the CH label take the 1-based channel number.
std::vector<int> ShowChannelHeadings(int channels, DataTable* table, const ChannelTable* names) {
  std::vector<int> columns;
  for (int c = 0; c < channels && DataTable::ChannelColumn(c) < DataTable::kColumns; ++c) {
    const int column = DataTable::ChannelColumn(c);
    table->SetColumnWidth(column, DataTable::kChannelWidth);
    table->SetCell(column, 0,
                   names != nullptr ? names->DisplayName(c + 1) : "CH" + std::to_string(c + 1));
    columns.push_back(column);
  }
  return columns;
}

GridCell ShowProductNumber(const std::string& text, ChannelList* list) {
  list->SetCell(1, ChannelList::kProductNumberRow, text);
  return {1, ChannelList::kProductNumberRow};
}

GridCell ShowProductModel(const std::string& text, ChannelList* list) {
  list->SetCell(1, ChannelList::kProductModelRow, text);
  return {1, ChannelList::kProductModelRow};
}

}  // namespace tcs
