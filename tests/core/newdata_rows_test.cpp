// The data table's stored rows read back from newdata: the same texts as the acquisition
// showed, row r being cycle r, for random values with one and two decimals.
#include "grids/newdata_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/format.h"
#include "tests/core/acquisition_fixture.h"
#include "tests/core/store_fixture.h"

namespace tcs {
namespace {

class NewdataRowsTest : public StoreTest {};

// A value of the kind the instrument sends: a 32-bit float, mostly in a thermocouple's range,
// now and then anywhere in the float's range, or on a rounding half.
double RandomReading(std::mt19937& random) {
  const int kind = std::uniform_int_distribution<int>(0, 9)(random);
  if (kind == 0) {
    float f = 0;
    do {
      const uint32_t bits = random();
      std::memcpy(&f, &bits, sizeof f);
    } while (!std::isfinite(f));
    return f;
  }
  if (kind == 1) {  // x.x5 and x.xx5 as near as a float comes
    const int scaled = std::uniform_int_distribution<int>(-300000, 3000000)(random);
    return static_cast<float>((scaled + 0.5) / (scaled % 2 ? 100.0 : 1000.0));
  }
  return static_cast<float>(std::uniform_real_distribution<double>(-270.0, 1800.0)(random));
}

TEST_F(NewdataRowsTest, StoredRowsReadBackAsTheTextsTheAcquisitionShowed) {
  StartDatabase();
  std::mt19937 random(20240501);
  constexpr int kRows = 5200;
  DataTable table;
  table.LayOutHeadings(8);
  ASSERT_TRUE(ExecSql(db(), "begin"));
  for (int row = 1; row <= kRows; ++row) {
    // One decimal in the first rows, two after (the decimals were changed during the test).
    const int places = row <= 2600 ? 1 : 2;
    char time[32];
    std::snprintf(time, sizeof time, "2024-05-%02d %02d:%02d:%02d", 1 + row / 86400 % 28,
                  row / 3600 % 24, row / 60 % 60, row % 60);
    table.SetCell(0, row, std::to_string(row));
    table.SetCell(1, row, time);
    // As the acquisition builds its row: the decoded channels only.
    std::string columns;
    std::string values;
    for (int c = 0; c < 64; ++c) {
      if (std::uniform_int_distribution<int>(0, 30)(random) == 0) continue;  // did not decode
      const std::string text = FormatPlaces(RandomReading(random), places);
      table.SetCell(c + 2, row, text);
      values += text + ",";
      columns += "val" + std::to_string(c + 1) + ",";
    }
    ASSERT_TRUE(ExecSql(db(), " insert into newdata(" + columns + "dtime2)" + " values (" + values +
                        "'" + time + "')"));
  }
  ASSERT_TRUE(ExecSql(db(), "commit"));
  table.SetRowCount(kRows + 1);
  std::vector<std::string> shown;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 0; column < DataTable::kColumns; ++column) {
      shown.push_back(table.Cell(column, row));
    }
  }

  table.SetRowSource(NewdataRowSource(db()));
  table.SetStoredThrough(kRows);
  ASSERT_EQ(table.DroppedThrough(), 4 * DataTable::kChunkRows);
  size_t at = 0;
  int differences = 0;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 0; column < DataTable::kColumns; ++column, ++at) {
      const std::string now = table.Cell(column, row);
      if (now != shown[at] && ++differences <= 10) {
        ADD_FAILURE() << "row " << row << " column " << column << ": shown " << shown[at]
                      << ", read back " << now;
      }
    }
  }
  EXPECT_EQ(differences, 0);
  EXPECT_TRUE(LogLines("Except").empty());
}

TEST_F(NewdataRowsTest, AFailedReadIsLoggedOnceAndReadAgainLater) {
  StartDatabase();
  ASSERT_TRUE(ExecSql(db(), "insert into newdata(val1, dtime2) values (1.5, '2024-05-01 10:00:00')"));
  DataTable::RowSource source = NewdataRowSource(db());
  std::vector<StoredRow> rows;
  ASSERT_TRUE(source(1, 2, &rows));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].found);
  EXPECT_EQ(rows[0].time, "2024-05-01 10:00:00");
  EXPECT_TRUE(rows[0].present[0]);
  EXPECT_FALSE(rows[0].present[1]);
  EXPECT_FALSE(rows[1].found);  // not in newdata (yet)

  ASSERT_TRUE(ExecSql(db(), "alter table newdata rename to newdata_away"));
  EXPECT_FALSE(source(1, 2, &rows));
  EXPECT_FALSE(source(1, 2, &rows));
  ASSERT_TRUE(ExecSql(db(), "alter table newdata_away rename to newdata"));
  ASSERT_TRUE(source(1, 1, &rows));
  EXPECT_TRUE(rows[0].found);
  const std::vector<std::string> lines = LogLines("Except");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("读取数据表的行失败"), std::string::npos) << lines[0];
}

class NewdataRowsAcquisitionTest : public AcquisitionFixture {};

// Row r of the table is cycle r and newdata's ID r, also in a test after another one.
TEST_F(NewdataRowsAcquisitionTest, RowRIsCycleRAndNewdatasIdR) {
  sim::SimOptions options;
  options.modules = 1;
  options.noise = 3.0;
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  ASSERT_TRUE(RunCycles(7, 100));
  NewView();
  ASSERT_TRUE(RunCycles(25, 100));
  const DataTable& table = view_->data_table;
  ASSERT_EQ(table.RowCount(), 26);
  std::vector<StoredRow> rows;
  ASSERT_TRUE(NewdataRowSource(db())(1, 26, &rows));
  const int places = state().config.point_count.load() == 2 ? 2 : 1;
  for (int row = 1; row <= 25; ++row) {
    const StoredRow& stored = rows[row - 1];
    ASSERT_TRUE(stored.found) << row;
    EXPECT_EQ(table.Cell(0, row), std::to_string(row));
    EXPECT_EQ(table.Cell(1, row), stored.time) << row;
    for (int c = 0; c < 8; ++c) {
      ASSERT_TRUE(stored.present[c]) << row;
      EXPECT_EQ(table.Cell(c + 2, row), FormatPlaces(stored.values[c], places)) << row;
    }
    EXPECT_FALSE(stored.present[8]);
  }
  EXPECT_FALSE(rows[25].found);
  // The window learns with each row that newdata holds it.
  const std::vector<CycleResult> growth = view_->Taken();
  ASSERT_EQ(growth.size(), 25u);
  for (const CycleResult& c : growth) EXPECT_EQ(c.stored_through, c.cycle);
}

}  // namespace
}  // namespace tcs
