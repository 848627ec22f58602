// Reading a test's rows: reader, data-table cells, chart source and statistics.
#include "archive/archive_rows.h"

#include <algorithm>

#include "archive/archive_columns.h"
#include "support/format.h"

namespace tcs {

namespace {

using archive_detail::ValueColumns;

// The test's readings as (seq, time, val1..val64), in cycle order; ?1 is the test's id where
// it has one.
std::string ReadingsSelect(const ArchivedTest& test) {
  // The latest test reads the live newdata table, using its ID and dtime2 columns. An archived
  // test reads its own rows from archived_reading, filtered by id.
  if (test.latest) return "SELECT ID, dtime2, " + ValueColumns() + " FROM newdata";
  return "SELECT seq, time, " + ValueColumns() + " FROM archived_reading WHERE test_id = " +
         std::to_string(test.id);
}

std::string OrderBy(const ArchivedTest& test) {
  return test.latest ? " ORDER BY ID" : " ORDER BY seq";
}

}  // namespace

bool TestReadings::Open(const ArchivedTest& test, long long skip) {
  std::string sql = ReadingsSelect(test) + OrderBy(test);
  // In SQLite an OFFSET needs a LIMIT, and LIMIT -1 means no limit. Skipping n rows starts the
  // reading at row n.
  if (skip > 0) sql += " LIMIT -1 OFFSET " + std::to_string(skip);
  return query_.Prepare(sql);
}

bool TestReadings::Next(TestReading* r) {
  if (!query_.Next()) return false;
  r->seq = query_.Int(0);
  size_t size = 0;
  const char* time = query_.Text(1, &size);
  r->time.assign(time, size);
  // Presence is cleared for every row. A value column that Number cannot read leaves its channel
  // absent; values[c] is then left as it was and must not be used.
  r->present.reset();
  for (int c = 0; c < 64; ++c) {
    double v = 0;
    if (query_.Number(c + 2, &v)) {
      r->values[c] = v;
      r->present.set(c);
    }
  }
  return true;
}

std::string ReadingText(double value, int decimals) {
  return decimals == 1 || decimals == 2 ? FormatPlaces(value, decimals) : FormatUpTo4(value);
}

TestGridRows::TestGridRows(const Database& folder, const ArchivedTest& test,
                           const ChannelTable* names)
    : test_(test), readings_(folder) {
  if (names != nullptr) names_ = *names;
}

// Row 0 is the header, so there is one row more than the test has readings, and at least 1.
int TestGridRows::RowCount() const {
  return static_cast<int>(std::max<long long>(test_.rows + 1, 1));
}

// `cells` must have kColumns entries. Reading rows in order reuses one open query. Reading rows 5,
// 6 and 7 opens once at offset 4, while a jump to row 100 reopens at offset 99.
void TestGridRows::FillRow(int row, std::string* cells) {
  const int channels = std::clamp(test_.ChannelCount(), 0, 64);
  if (row == 0) {
    cells[0] = "序号";
    cells[1] = "时间/通道";
    for (int c = 0; c < 64; ++c) {
      if (c >= channels) {
        cells[c + 2].clear();
      } else {
        cells[c + 2] = names_ ? names_->DisplayName(c + 1) : "CH" + std::to_string(c + 1);
      }
    }
    return;
  }
  for (int c = 0; c < kColumns; ++c) cells[c].clear();
  const long long index = row - 1;
  // After the first read error every later data row stays blank, and the error is not retried.
  if (index >= test_.rows || !error_.empty()) return;
  if (next_ != index) {
    if (!readings_.Open(test_, index)) {
      error_ = readings_.Error();
      return;
    }
    next_ = index;
  }
  TestReading r;
  if (!readings_.Next(&r)) {
    if (readings_.Failed()) error_ = readings_.Error();
    // An exhausted or failed query forces the next row to reopen at its own offset.
    next_ = -1;
    return;
  }
  ++next_;
  cells[0] = std::to_string(r.seq);
  cells[1] = r.time;
  for (int c = 0; c < 64; ++c) {
    if (r.present[c]) cells[c + 2] = ReadingText(r.values[c], test_.decimals);
  }
}

// A negative count gives no cells. Each row takes kColumns consecutive strings.
void TestGridRows::Read(int first, int count, std::vector<std::string>* cells) {
  const size_t columns = kColumns;
  cells->assign(static_cast<size_t>(std::max(count, 0)) * columns, std::string());
  for (int i = 0; i < count; ++i) FillRow(first + i, cells->data() + i * columns);
}

// The subquery renames seq to ID so that the chart can read an archived test like the live table.
ChartSource TestChartSource(const Database& folder, const ArchivedTest& test) {
  if (test.latest) return ChartSource::Live(folder);
  ChartSource s;
  s.database = &folder;
  // The chart reads "ID, <time>, val1.." from its table: the test's rows under those names.
  s.table = "(SELECT seq AS ID, time, " + ValueColumns() +
            " FROM archived_reading WHERE test_id = " + std::to_string(test.id) + ")";
  s.time_column = "time";
  return s;
}

bool TestStatistics(const Database& folder, const ArchivedTest& test, std::vector<std::string>* texts,
                    std::string* error) {
  texts->clear();
  const int channels = std::clamp(test.ChannelCount(), 0, 64);
  if (channels == 0) return true;
  std::string sql = "SELECT ";
  // Three aggregates per channel, in channel order. Two channels give max(val1), min(val1),
  // avg(val1), max(val2), min(val2), avg(val2).
  for (int n = 1; n <= channels; ++n) {
    const std::string v = "val" + std::to_string(n);
    sql += (n > 1 ? ", max(" : "max(") + v + "), min(" + v + "), avg(" + v + ")";
  }
  sql += test.latest ? " FROM newdata"
                     : " FROM archived_reading WHERE test_id = " + std::to_string(test.id);
  ChartQuery q(folder);
  if (!q.Prepare(sql) || !q.Next()) {
    *error = q.Failed() ? q.Error() : "no result";
    return false;
  }
  for (int c = 0; c < channels; ++c) {
    double mx = 0, mn = 0, avg = 0;
    // A channel whose aggregates do not read as numbers (for example, it has no readings) gets an
    // empty text. This keeps each text at its channel's index.
    if (!q.Number(3 * c, &mx) || !q.Number(3 * c + 1, &mn) || !q.Number(3 * c + 2, &avg)) {
      texts->emplace_back();
      continue;
    }
    texts->push_back(FormatFixed4(ToFixed4(mx), 2) + "," + FormatFixed4(ToFixed4(mn), 2) + "," +
                     FormatFixed4(ToFixed4(avg), 2));
  }
  q.Close();
  return true;
}

}  // namespace tcs
