// A test's readings, read in order from the archive (or from newdata for the latest test):
// as rows, as the data table's cells for the detail export, as the chart's point source, and
// as per-channel statistics.
#pragma once

#include <array>
#include <bitset>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_types.h"
#include "chart/chart_query.h"
#include "chart/chart_source.h"
#include "reports/detail_export.h"

namespace tcs {

struct TestReading {
  long long seq = 0;  // the cycle
  std::string time;   // "yyyy-mm-dd hh:mm:ss"
  std::array<double, 64> values{};
  std::bitset<64> present;  // a missing value is not present
};

// Steps through a test's readings in cycle order on a read connection of its own, so that a
// long read never holds the folder's connection.
class TestReadings {
 public:
  explicit TestReadings(const Database& folder) : query_(folder) {}
  // Starts at the reading with 0-based index `skip`. False with the reason in Error().
  bool Open(const ArchivedTest& test, long long skip = 0);
  // The next reading; false at the end or after a failure (then Failed()).
  bool Next(TestReading* reading);
  bool Failed() const { return query_.Failed(); }
  std::string Error() const { return query_.Error(); }
  void Close() { query_.Close(); }

 private:
  ChartQuery query_;
};

// The value's text as the data table shows it: the test's decimals (1 or 2), or up to four
// places when they are not known.
std::string ReadingText(double value, int decimals);

// The test's data table, cell for cell as the window's (headings in row 0, reading k in row
// k + 1, no row without a reading), for ExportTestDetail. Reads the rows in order as the export
// asks for them; a read failure leaves the rest empty and is kept in Error(). The channels'
// headings are their display names in `names` (the table the test ran with), "CH" + n without one.
class TestGridRows : public GridRows {
 public:
  TestGridRows(const Database& folder, const ArchivedTest& test,
               const ChannelTable* names = nullptr);
  int RowCount() const override;
  // The data table's columns: the cycle, the time and the 64 channels.
  static constexpr int kColumns = 2 + kChannelCount;
  int ColumnCount() const override { return kColumns; }
  void Read(int first, int count, std::vector<std::string>* cells) override;
  const std::string& Error() const { return error_; }

 private:
  void FillRow(int row, std::string* cells);
  ArchivedTest test_;
  std::optional<ChannelTable> names_;
  TestReadings readings_;
  long long next_ = -1;  // index of the reading Next gives; -1: not open
  std::string error_;
};

// The chart's point source for a test: newdata (growing) for the latest test, its rows of the
// archive otherwise. Use with ChartData::Start(source, test.ChannelCount()).
ChartSource TestChartSource(const Database& folder, const ArchivedTest& test);

// "max,min,ave" with two decimals for channels 1..ChannelCount(), recomputed from the test's
// readings in one pass (ave is the mean of the readings the channel has); empty for a channel
// without readings. False with the reason in *error.
bool TestStatistics(const Database& folder, const ArchivedTest& test, std::vector<std::string>* texts, std::string* error);

}  // namespace tcs
