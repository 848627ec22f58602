// The grids as plain objects: layouts, exact text round trips of the compact data table, memory.
#include "grids/grids.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "channels/channel_table.h"
#include "grids/cycle_cells.h"
#include "support/format.h"

namespace tcs {
namespace {

TEST(DataTableTest, EveryTextComesBackExactlyAsWritten) {
  const std::string long_text = "1" + std::string(400, '0');  // far beyond any integer
  const char* const texts[] = {
      "25.3",
      "-0.05",
      "25.30",
      "0",
      "0.0",
      "-1000.0",
      "12",
      "86400",
      "2147483647",
      "-2147483648",
      "2147483648",
      "21474836.48",
      "0.000000001",
      "0.0000000001",
      "-0",
      "-0.00",
      "007",
      "1.",
      ".5",
      "+5",
      "1e400",
      "1E5",
      " 25.3",
      "25.3 ",
      "-",
      "abc",
      "25,3",
      "--1",
      "1.2.3",
      "nan",
      "inf",
      "中文",
      "CH1",
      "2024-05-01 10:00:00",
      "9999-12-31 23:59:59",
      "2024-5-1 10:00:00",
  };
  DataTable table;
  for (int column : {0, 1, 2, 65}) {
    int row = 1;
    for (const char* text : texts) {
      table.SetCell(column, row, text);
      EXPECT_EQ(table.Cell(column, row), text) << "column " << column << " row " << row;
      ++row;
    }
    table.SetCell(column, row, long_text);
    EXPECT_EQ(table.Cell(column, row), long_text);
  }
  EXPECT_EQ(table.Cell(1, 15), "-0");  // written texts are not disturbed by later ones
}

TEST(DataTableTest, OverwritingReplacesEachFormOfCell) {
  DataTable table;
  const char* const sequence[] = {"abc", "25.30", "", "1e400", "7", "", "x"};
  for (const char* text : sequence) {
    table.SetCell(5, 3, text);
    EXPECT_EQ(table.Cell(5, 3), text);
    EXPECT_EQ(table.Cell(6, 3), "");
    EXPECT_EQ(table.Cell(5, 2), "");
  }
  table.SetCell(1, 3, "2024-05-01 10:00:00");
  table.SetCell(1, 3, "later");
  EXPECT_EQ(table.Cell(1, 3), "later");
  table.SetCell(1, 3, "2024-05-01 10:00:01");
  EXPECT_EQ(table.Cell(1, 3), "2024-05-01 10:00:01");
}

TEST(DataTableTest, RowsBeyondTheRowCountAreKeptAndOutsideCellsIgnored) {
  DataTable table;
  EXPECT_EQ(table.RowCount(), 1);  // the headings: no row before a reading
  table.SetCell(2, 20, "25.3");  // written before the row count grows to show it
  EXPECT_EQ(table.Cell(2, 20), "25.3");
  table.SetRowCount(21);
  EXPECT_EQ(table.Cell(2, 20), "25.3");
  table.SetCell(66, 1, "x");
  table.SetCell(-1, 1, "x");
  table.SetCell(2, -1, "x");
  EXPECT_EQ(table.Cell(66, 1), "");
  EXPECT_EQ(table.Cell(-1, 1), "");
  EXPECT_EQ(table.Cell(2, -1), "");
  EXPECT_EQ(table.Cell(2, 5000000), "");
}

TEST(DataTableTest, ClearDataRowsKeepsOnlyTheHeadings) {
  DataTable table;
  table.LayOutHeadings(1);
  table.SetRowCount(30);
  table.SetCell(0, 1, "1");
  table.SetCell(2, 29, "odd text");
  table.SetCell(3, 2500, "1.5");
  table.SetGapBefore(2, "仪器连接中断");
  table.ClearDataRows();
  // A shorter test after a longer one has no empty rows below its own.
  EXPECT_EQ(table.RowCount(), 1);
  EXPECT_EQ(table.GapBefore(2), "");
  table.SetRowCount(3000);  // the rows of the next test start empty
  EXPECT_EQ(table.Cell(0, 0), "序号");
  EXPECT_EQ(table.Cell(0, 1), "");
  EXPECT_EQ(table.Cell(2, 29), "");
  EXPECT_EQ(table.Cell(3, 2500), "");
}

TEST(DataTableTest, HeadingsFollowTheModuleCount) {
  DataTable table;
  table.LayOutHeadings(8);
  EXPECT_EQ(table.Cell(65, 0), "CH64");
  table.LayOutHeadings(1);
  EXPECT_EQ(table.Cell(0, 0), "序号");
  EXPECT_EQ(table.ColumnWidth(0), 80);
  EXPECT_EQ(table.Cell(1, 0), "时间/通道");
  EXPECT_EQ(table.ColumnWidth(1), 180);
  EXPECT_EQ(table.Cell(2, 0), "CH1");
  EXPECT_EQ(table.Cell(9, 0), "CH8");
  EXPECT_EQ(table.ColumnWidth(9), 80);
  EXPECT_EQ(table.Cell(10, 0), "");  // the earlier layout's headings are gone
  EXPECT_EQ(table.ColumnWidth(10), DataTable::kDefaultColumnWidth);
  table.LayOutHeadings(200);  // never past the 66 columns
  EXPECT_EQ(table.Cell(65, 0), "CH64");
}

TEST(DataTableTest, ADayOfSecondReadingsOnAllChannelsStaysSmall) {
  DataTable table;
  constexpr int kRows = 86400;
  for (int row = 1; row <= kRows; ++row) {
    table.SetCell(0, row, std::to_string(row));
    table.SetCell(1, row, "2024-05-01 10:00:00");
    for (int column = 2; column < DataTable::kColumns; ++column) {
      table.SetCell(column, row, row % 2 ? "25.30" : "-1000.0");
    }
  }
  table.SetRowCount(kRows + 1);
  EXPECT_LT(table.MemoryBytes(), 50u * 1024 * 1024);
  EXPECT_EQ(table.Cell(0, kRows), "86400");
  EXPECT_EQ(table.Cell(65, kRows - 1), "25.30");
  EXPECT_EQ(table.Cell(64, kRows), "-1000.0");
  const size_t full = table.MemoryBytes();
  table.ClearDataRows();
  EXPECT_LT(table.MemoryBytes(), full / 100);
}

// A store of rows behind a table: what newdata would hold for the rows written through
// Write, read back as the table's row source, with its reads counted.
class FakeStore {
 public:
  // Writes a cycle's row to the table and, as the acquisition stores it, to the store.
  void Write(DataTable* table, int row, const std::string& time,
             const std::map<int, std::string>& values) {
    table->SetCell(0, row, std::to_string(row));
    table->SetCell(1, row, time);
    StoredRow& stored = rows_[row];
    stored.found = true;
    stored.time = time;
    for (const auto& [channel, text] : values) {
      table->SetCell(channel + 2, row, text);
      stored.values[channel] = std::strtod(text.c_str(), nullptr);
      stored.present.set(channel);
    }
  }
  DataTable::RowSource Source() {
    return [this](int first, int count, std::vector<StoredRow>* rows) {
      ++reads;
      if (failing) return false;
      for (int i = 0; i < count; ++i) {
        auto it = rows_.find(first + i);
        (*rows)[i] = it == rows_.end() ? StoredRow() : it->second;
      }
      return true;
    };
  }
  int reads = 0;
  bool failing = false;

 private:
  std::map<int, StoredRow> rows_;
};

std::vector<std::vector<std::string>> AllCells(const DataTable& table, int rows) {
  std::vector<std::vector<std::string>> cells(rows);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < DataTable::kColumns; ++column) {
      cells[row].push_back(table.Cell(column, row));
    }
  }
  return cells;
}

TEST(DataTableStoredRowsTest, StoredRowsLeaveMemoryAndReadBackAsShown) {
  DataTable table;
  table.LayOutHeadings(8);
  FakeStore store;
  constexpr int kRows = 5000;
  for (int row = 1; row <= kRows; ++row) {
    // One decimal, then two from row 3000 on (the decimals were changed during the test); a
    // channel missing now and then (its value did not decode).
    const bool two = row >= 3000;
    std::map<int, std::string> values;
    for (int c = 0; c < 8; ++c) {
      if ((row + c) % 97 == 0) continue;
      const int scaled = (row * 37 + c * 1013) % 40000 - 20000;
      values[c] = FormatPlaces(scaled / (two ? 100.0 : 10.0), two ? 2 : 1);
    }
    store.Write(&table, row, "2024-05-01 10:00:" + std::string(row % 60 < 10 ? "0" : "") +
                                 std::to_string(row % 60),
                values);
  }
  // Rows shown otherwise than the store gives them back stay as they were shown.
  table.SetCell(5, 10, "abc");   // an odd text
  table.SetCell(0, 20, "x");     // a cycle number that is not the row's
  table.SetCell(3, 30, "1.25");  // two decimals beside one
  table.SetRowCount(kRows + 1);
  const auto shown = AllCells(table, kRows + 2);
  const size_t full = table.MemoryBytes();

  table.SetStoredThrough(kRows);  // nothing leaves without a source
  EXPECT_EQ(table.DroppedThrough(), 0);
  table.SetRowSource(store.Source());
  table.SetStoredThrough(kRows - 100);
  // Whole chunks leave, and a chunk's worth of stored rows stays behind them.
  EXPECT_EQ(table.DroppedThrough(), 3 * DataTable::kChunkRows);
  EXPECT_LT(table.MemoryBytes(), full / 2);
  EXPECT_EQ(AllCells(table, kRows + 2), shown);
  EXPECT_EQ(table.RowCount(), kRows + 1);
  // Later rows are written as before; stored rows are not written again.
  table.SetCell(2, kRows + 1, "7.5");
  EXPECT_EQ(table.Cell(2, kRows + 1), "7.5");
  table.SetCell(2, 5, "99.9");
  EXPECT_EQ(table.Cell(2, 5), shown[5][2]);
}

TEST(DataTableStoredRowsTest, BlocksAreReadOnceKeptBoundedAndAFailedReadIsAskedAgain) {
  DataTable table;
  FakeStore store;
  constexpr int kRows = 4 * DataTable::kChunkRows;
  for (int row = 1; row <= kRows; ++row) {
    store.Write(&table, row, "2024-05-01 10:00:00", {{0, "1.5"}});
  }
  table.SetRowCount(kRows + 1);
  table.SetRowSource(store.Source());
  table.SetStoredThrough(kRows);
  ASSERT_EQ(table.DroppedThrough(), 3 * DataTable::kChunkRows);

  // A failed read shows empty cells, is not kept, and is asked for again.
  store.failing = true;
  EXPECT_EQ(table.Cell(2, 1), "");
  EXPECT_EQ(table.Cell(2, 1), "");
  EXPECT_EQ(store.reads, 2);
  store.failing = false;
  EXPECT_EQ(table.Cell(2, 1), "1.5");
  EXPECT_EQ(table.Cell(0, DataTable::kBlockRows), std::to_string(DataTable::kBlockRows));
  EXPECT_EQ(store.reads, 3);  // one block for its rows

  // Every dropped row once: a read per block; the cache keeps only the latest blocks.
  store.reads = 0;
  for (int row = 1; row <= table.DroppedThrough(); ++row) {
    ASSERT_EQ(table.Cell(0, row), std::to_string(row));
  }
  const int blocks = table.DroppedThrough() / DataTable::kBlockRows;
  EXPECT_EQ(store.reads, blocks - 1);  // the first block was held already
  const size_t bounded = table.MemoryBytes();
  EXPECT_EQ(table.Cell(1, table.DroppedThrough()), "2024-05-01 10:00:00");
  EXPECT_EQ(store.reads, blocks - 1);  // the newest block is kept
  EXPECT_EQ(table.Cell(1, 1), "2024-05-01 10:00:00");
  EXPECT_EQ(store.reads, blocks);  // the first one was let go
  EXPECT_LE(table.MemoryBytes(), bounded);

  // A new test starts from nothing.
  table.ClearDataRows();
  EXPECT_EQ(table.DroppedThrough(), 0);
  EXPECT_EQ(table.Cell(2, 1), "");
  EXPECT_EQ(table.Cell(0, kRows), "");
}

TEST(ChannelListTest, LayOutWritesLabelsAndChannelRowsAndClearsTheRest) {
  ChannelList list;
  EXPECT_EQ(list.ColumnCount(), 2);
  EXPECT_EQ(list.RowCount(), 80);
  EXPECT_EQ(list.ColumnWidth(1), 150);
  EXPECT_EQ(list.RowHeight(79), 25);
  list.LayOut(8);
  list.SetCell(1, 74, "1.00,1.00,1.00");
  list.SetCell(1, 3, "maker");
  list.LayOut(1);
  const char* const labels[] = {"报告编号", "产品编号", "产品型号", "生产厂家",
                                "操作人员", "测试信息", "测试时间", "测试设备",
                                "环境温度", "环境湿度", "测试数据"};
  for (int row = 0; row < 11; ++row) EXPECT_EQ(list.Cell(0, row), labels[row]);
  EXPECT_EQ(list.Cell(1, 10), " Max,Min,Ave");
  EXPECT_EQ(list.Cell(0, 11), "CH1");
  EXPECT_EQ(list.Cell(0, 18), "CH8");
  EXPECT_EQ(list.Cell(0, 19), "");
  EXPECT_EQ(list.Cell(1, 74), "");
  EXPECT_EQ(list.Cell(1, 3), "maker");  // the user's fields stay
  list.LayOut(0);
  EXPECT_EQ(list.Cell(0, 11), "");
}

TEST(ChannelListTest, OnlyTheUsersFieldsAreEditable) {
  for (int row = 0; row < 80; ++row) {
    const bool expected = row < 10 && row != 5 && row != 6;
    EXPECT_EQ(ChannelList::IsEditable(1, row), expected) << row;
    EXPECT_FALSE(ChannelList::IsEditable(0, row));
  }
  EXPECT_FALSE(ChannelList::IsEditable(1, -1));
}

TEST(ValueMapTest, LabelsShowEveryModuleWithItsTypeLetter) {
  ValueMap map;
  EXPECT_EQ(map.ColumnCount(), 8);
  EXPECT_EQ(map.RowCount(), 16);
  EXPECT_EQ(map.ColumnWidth(7), 120);
  EXPECT_EQ(map.RowHeight(0), 30);
  EXPECT_EQ(map.RowHeight(1), 60);
  EXPECT_EQ(map.RowHeight(14), 30);
  EXPECT_EQ(map.RowHeight(15), 60);
  map.SetCell(3, 1, "25.3");
  map.LayOutLabels({"J", "", "", "", "", "", "", "R"});
  EXPECT_EQ(map.Cell(0, 0), "CH1    J    ℃");
  EXPECT_EQ(map.Cell(7, 14), "CH64    R    ℃");
  EXPECT_EQ(map.Cell(2, 6), "CH27        ℃");  // module 4 has no letter
  EXPECT_EQ(map.Cell(3, 1), "25.3");           // value rows untouched
  map.LayOutLabels({"K"});  // letters past the list's end are empty
  EXPECT_EQ(map.Cell(0, 0), "CH1    K    ℃");
  EXPECT_EQ(map.Cell(0, 2), "CH9        ℃");
}

// ---- a cycle's result in the grids --------------------------------------------------------------

// The three grids as the window holds them during a test, with every text, mark and heat text
// they show, so that a test sees every cell a result changed and no other.
struct Grids {
  Grids() {
    list.LayOut(8);
    table.LayOutHeadings(8);
    table.SetRowCount(20);
    map.LayOutLabels({});
  }
  MainGrids Main() { return {&list, &table, &map}; }

  // grid ('L' channel list, 'H' its heat texts, 'T' table, 't' table marks, 'M' value map,
  // 'm' value map marks), column, row -> text.
  using Key = std::tuple<char, int, int>;
  std::map<Key, std::string> Snapshot() const {
    std::map<Key, std::string> cells;
    for (int row = 0; row < list.RowCount(); ++row) {
      for (int column = 0; column < 2; ++column) cells[{'L', column, row}] = list.Cell(column, row);
      cells[{'H', 1, row}] = list.HeatText(row);
    }
    for (int row = 0; row < 40; ++row) {
      for (int column = 0; column < DataTable::kColumns; ++column) {
        cells[{'T', column, row}] = table.Cell(column, row);
        cells[{'t', column, row}] = table.Alarm(column, row) ? "alarm" : "";
      }
      cells[{'t', -1, row}] = table.GapBefore(row);
    }
    for (int row = 0; row < 16; ++row) {
      for (int column = 0; column < 8; ++column) {
        cells[{'M', column, row}] = map.Cell(column, row);
        cells[{'m', column, row}] = map.Alarm(column, row) ? "alarm" : "";
      }
    }
    cells[{'m', -1, -1}] = map.Stale() ? "stale " + map.StaleSince() : "";
    return cells;
  }

  ChannelList list;
  DataTable table;
  ValueMap map;
};

// What changed between two snapshots, with the new texts.
std::map<Grids::Key, std::string> Changed(const std::map<Grids::Key, std::string>& before,
                                          const std::map<Grids::Key, std::string>& after) {
  std::map<Grids::Key, std::string> changed;
  for (const auto& [key, text] : after) {
    if (before.at(key) != text) changed[key] = text;
  }
  return changed;
}

TEST(CycleCellsTest, ReadingsAndStatisticsGoToTheirChannelsCellsAndNowhereElse) {
  Grids grids;
  // A channel that did not come keeps what it showed.
  grids.list.SetCell(1, 16, "1.00,1.00,1.00");
  grids.map.SetCell(5, 1, "1.0");
  const auto before = grids.Snapshot();
  CycleResult result;
  result.cycle = 3;
  result.time = "2024-05-01 10:00:03";
  result.readings = {{0, "25.3", "26.00,24.00,25.00"},
                     {9, "-3.5", "-3.50,-3.50,-3.50"},
                     {63, "1200.0", "1200.00,1200.00,1200.00"}};
  const CycleCells cells = ShowCycle(result, grids.Main());

  // The channel list's row 11 + c, the data table's column c + 2 of the cycle's row, the value
  // map's column c mod 8 of row 2 (c div 8) + 1.
  const std::map<Grids::Key, std::string> expected = {
      {{'T', 0, 3}, "3"},
      {{'T', 1, 3}, "2024-05-01 10:00:03"},
      {{'L', 1, 11}, "26.00,24.00,25.00"},
      {{'T', 2, 3}, "25.3"},
      {{'M', 0, 1}, "25.3"},
      {{'L', 1, 20}, "-3.50,-3.50,-3.50"},
      {{'T', 11, 3}, "-3.5"},
      {{'M', 1, 3}, "-3.5"},
      {{'L', 1, 74}, "1200.00,1200.00,1200.00"},
      {{'T', 65, 3}, "1200.0"},
      {{'M', 7, 15}, "1200.0"},
  };
  EXPECT_EQ(Changed(before, grids.Snapshot()), expected);
  // The views are told of the same cells, in the order written.
  EXPECT_EQ(cells.channel_list, (std::vector<GridCell>{{1, 11}, {1, 20}, {1, 74}}));
  EXPECT_EQ(cells.data_table, (std::vector<GridCell>{{0, 3}, {1, 3}, {2, 3}, {11, 3}, {65, 3}}));
  EXPECT_EQ(cells.value_map, (std::vector<GridCell>{{0, 1}, {1, 3}, {7, 15}}));
  EXPECT_TRUE(cells.heat_rows.empty());
  // Not taken (its row could not be stored): no row is added for it.
  EXPECT_EQ(grids.table.RowCount(), 20);
  EXPECT_FALSE(cells.rows_grew);
  EXPECT_EQ(cells.new_row, 0);
}

TEST(CycleCellsTest, TheTableGrowsToShowEachTakenRowAndNeverShrinks) {
  Grids grids;
  struct Case {
    int cycle;
    int rows_after;
    bool grew;
  };
  // The window opens with 20 rows: the headings and 19 cycles.
  const Case cases[] = {{19, 20, false}, {20, 21, true}, {21, 22, true}, {5, 22, false}};
  for (const Case& c : cases) {
    CycleResult result;
    result.cycle = c.cycle;
    result.taken = true;
    const CycleCells cells = ShowCycle(result, grids.Main());
    EXPECT_EQ(grids.table.RowCount(), c.rows_after) << c.cycle;
    EXPECT_EQ(cells.rows_grew, c.grew) << c.cycle;
    EXPECT_EQ(cells.new_row, c.cycle);
  }
}

TEST(CycleCellsTest, MarksHeatTextsAndTheReturnAfterALoss) {
  Grids grids;
  grids.map.SetAlarm(9, true);  // CH10 in alarm until now
  grids.map.SetStale(true, "2024-05-01 10:00:01");
  const auto before = grids.Snapshot();
  CycleResult result;
  result.cycle = 2;
  result.time = "2024-05-01 10:05:00";
  result.readings = {{0, "31.0", "31.00,31.00,31.00"}};
  result.back = true;
  result.gap = "中断 10:00:02 至 10:05:00";
  result.alarm_marks = {{0, true}, {9, false}};
  result.readings_in_alarm = {0};
  result.heat = {{0, "5.5,0.30 稳定"}, {12, "—,—"}};
  ShowCycle(result, grids.Main());

  const std::map<Grids::Key, std::string> expected = {
      {{'T', 0, 2}, "2"},
      {{'T', 1, 2}, "2024-05-01 10:05:00"},
      {{'L', 1, 11}, "31.00,31.00,31.00"},
      {{'T', 2, 2}, "31.0"},
      {{'M', 0, 1}, "31.0"},
      {{'t', -1, 2}, "中断 10:00:02 至 10:05:00"},
      {{'m', -1, -1}, ""},  // live again
      {{'m', 0, 1}, "alarm"},
      {{'m', 1, 3}, ""},
      {{'t', 2, 2}, "alarm"},
      {{'H', 1, 11}, "5.5,0.30 稳定"},
      {{'H', 1, 23}, "—,—"},
  };
  EXPECT_EQ(Changed(before, grids.Snapshot()), expected);
}

TEST(CycleCellsTest, ChannelHeadingsAndIdentityCells) {
  Grids grids;
  grids.table.LayOutHeadings(3);
  const auto before = grids.Snapshot();
  ChannelTable names;
  names.MutableRow(2).name = "轴承";
  // Two modules now: the later headings are left as they were.
  const std::vector<int> columns = ShowChannelHeadings(16, &grids.table, &names);
  EXPECT_EQ(columns.size(), 16u);
  EXPECT_EQ(columns.front(), 2);
  EXPECT_EQ(columns.back(), 17);
  EXPECT_EQ(grids.table.Cell(2, 0), "CH1");
  EXPECT_EQ(grids.table.Cell(3, 0), "CH2 轴承");
  EXPECT_EQ(grids.table.Cell(17, 0), "CH16");
  EXPECT_EQ(grids.table.ColumnWidth(17), 80);
  EXPECT_EQ(grids.table.Cell(18, 0), "CH17");
  EXPECT_EQ(grids.table.Cell(25, 0), "CH24");
  EXPECT_EQ(grids.table.Cell(26, 0), "");
  EXPECT_EQ(ShowChannelHeadings(64, &grids.table).back(), 65);
  EXPECT_EQ(grids.table.Cell(65, 0), "CH64");

  EXPECT_EQ(ShowProductNumber("TC20240001", &grids.list), (GridCell{1, 1}));
  EXPECT_EQ(ShowProductModel("TCS-6400", &grids.list), (GridCell{1, 2}));
  EXPECT_EQ(grids.list.Cell(1, 1), "TC20240001");
  EXPECT_EQ(grids.list.Cell(1, 2), "TCS-6400");
  EXPECT_EQ(grids.list.Cell(0, 1), "产品编号");
  EXPECT_EQ(grids.list.Cell(0, 2), "产品型号");
}

}  // namespace
}  // namespace tcs
