// The grids as plain objects: layouts, exact text round trips of the compact data table, memory.
#include "grids/grids.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace tcs
