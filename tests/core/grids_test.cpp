// The grids as plain objects: layouts, exact text round trips of the compact data table, memory.
#include "live/grids.h"

#include <gtest/gtest.h>

#include <string>

#include "live/test_state.h"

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
  EXPECT_EQ(table.RowCount(), DataTable::kInitialRows);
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

TEST(DataTableTest, ClearDataRowsKeepsHeadingsAndRowCount) {
  DataTable table;
  table.LayOutHeadings(1);
  table.SetRowCount(30);
  table.SetCell(0, 1, "1");
  table.SetCell(2, 29, "odd text");
  table.SetCell(3, 2500, "1.5");
  table.ClearDataRows();
  EXPECT_EQ(table.RowCount(), 30);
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
  ResetTestStateForTest();
  SetModuleType(1, "J");
  SetModuleType(8, "R");
  ValueMap map;
  EXPECT_EQ(map.ColumnCount(), 8);
  EXPECT_EQ(map.RowCount(), 16);
  EXPECT_EQ(map.ColumnWidth(7), 120);
  EXPECT_EQ(map.RowHeight(0), 30);
  EXPECT_EQ(map.RowHeight(1), 60);
  EXPECT_EQ(map.RowHeight(14), 30);
  EXPECT_EQ(map.RowHeight(15), 60);
  map.SetCell(3, 1, "25.3");
  map.LayOutLabels();
  EXPECT_EQ(map.Cell(0, 0), "CH1    J    ℃");
  EXPECT_EQ(map.Cell(7, 14), "CH64    R    ℃");
  EXPECT_EQ(map.Cell(2, 6), "CH27        ℃");  // module 4 has no letter
  EXPECT_EQ(map.Cell(3, 1), "25.3");           // value rows untouched
  ResetTestStateForTest();
}

}  // namespace
}  // namespace tcs
