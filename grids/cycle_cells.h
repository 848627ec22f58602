// Where the acquisition's results go in the main window's grids: a cycle's readings, statistics,
// marks and heat texts, the instrument's identity and the channel headings, written into the
// channel list, the data table and the value map. The window's views redraw what they name.
#pragma once

#include <string>
#include <vector>

#include "acquisition/cycle_result.h"
#include "grids/grids.h"

namespace tcs {

struct GridCell {
  int column = 0;
  int row = 0;
  bool operator==(const GridCell& other) const {
    return column == other.column && row == other.row;
  }
};

// The main window's three grids.
struct MainGrids {
  ChannelList* channel_list;
  DataTable* data_table;
  ValueMap* value_map;
};

// What a cycle changed, in the order it was written.
struct CycleCells {
  std::vector<GridCell> channel_list;    // statistics cells
  std::vector<int> heat_rows;            // channel list rows with a new heat text
  std::vector<GridCell> data_table;      // the row's cells, its gap mark and its alarm marks
  std::vector<GridCell> value_map;       // readings and alarm marks
  bool value_map_stale_changed = false;  // the value map's readings are live again
  bool rows_grew = false;                // the data table grew to show the row
  int new_row = 0;                       // the row taken (0: none)
};

// The cycle's readings, statistics and figures into the grids. A taken cycle's row is then
// shown: the table grows to hold it, and the rows stored up to result.stored_through may leave
// memory.
CycleCells ShowCycle(const CycleResult& result, const MainGrids& grids);
// The channel headings of the data table for the test's channels ("CH1", or the channel's
// display name with a table), each column kChannelWidth wide; later columns are left as they
// are. Returns the columns written.
std::vector<int> ShowChannelHeadings(int channels, DataTable* table,
                                     const ChannelTable* names = nullptr);
GridCell ShowProductNumber(const std::string& text, ChannelList* list);
GridCell ShowProductModel(const std::string& text, ChannelList* list);

}  // namespace tcs
