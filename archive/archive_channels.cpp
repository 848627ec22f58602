// Reading the channel table kept with an archived test.
#include "archive/archive_channels.h"

#include "archive/archive_rows.h"
#include "archive/archive_schema.h"
#include "channels/channel_summary.h"
#include "support/format.h"
#include "store/database.h"

namespace tcs {

bool LoadArchivedChannels(long long id, ChannelTable* table, bool* found, std::string* error) {
  *table = ChannelTable();
  *found = false;
  try {
    DirectConnection db;
    OpenArchiveConnection(db);
    if (!db.TableExists(kArchivedChannelTable)) return true;
    Statement st = db.Prepare(
        "SELECT channel, name, low, high, shown, ambient FROM archived_channel WHERE test_id = ?1 "
        "ORDER BY channel");
    st.BindInt(1, id);
    ChannelTable read;
    while (st.Step()) {
      const long long channel = st.Int(0);
      if (channel < 1 || channel > kChannelCount) continue;
      ChannelSetting& row = read.MutableRow(static_cast<int>(channel));
      row.name = st.Text(1);
      if (!st.IsNull(2)) row.low = st.Double(2);
      if (!st.IsNull(3)) row.high = st.Double(3);
      row.shown = st.Int(4) != 0;
      row.ambient = st.Int(5) != 0;
      *found = true;
    }
    if (const auto problem = read.Check()) {
      *found = false;
      *error = "测试记录的通道设置已损坏：" + problem->Text();
      return false;
    }
    *table = read;
    return true;
  } catch (const DbError& e) {
    *error = e.what();
    return false;
  }
}

bool LoadTestChannels(const ArchivedTest& test, const ChannelTable& current, ChannelTable* table,
                      std::string* error) {
  long long id = test.id;
  if (test.latest && id == 0) {
    try {
      DirectConnection db;
      OpenArchiveConnection(db);
      Statement q = db.Prepare("SELECT max(id) FROM archived_test WHERE latest = 1");
      if (q.Step() && !q.IsNull(0)) id = q.Int(0);
    } catch (const DbError& e) {
      *error = e.what();
      return false;
    }
  }
  bool found = false;
  if (id != 0 && !LoadArchivedChannels(id, table, &found, error)) return false;
  if (!found && test.latest) *table = current;
  return true;
}

namespace {

std::string SqlLimit(const std::optional<double>& limit) {
  return limit ? FormatNumber(*limit) : std::string("NULL");
}

}  // namespace

std::string KeepChannelsStatement(long long test_id, const ChannelTable& table) {
  // One statement: every row of the test is replaced, or none.
  std::string sql =
      "INSERT OR REPLACE INTO archived_channel (test_id, channel, name, low, high, shown, "
      "ambient) VALUES ";
  const std::string id = std::to_string(test_id);
  for (int c = 1; c <= kChannelCount; ++c) {
    const ChannelSetting& row = table.Row(c);
    if (c > 1) sql += ",";
    sql += "(" + id + "," + std::to_string(c) + "," + SqlText(row.name) + "," +
           SqlLimit(row.low) + "," + SqlLimit(row.high) + "," + (row.shown ? "1" : "0") + "," +
           (row.ambient ? "1" : "0") + ")";
  }
  return sql;
}

bool KeepTestChannels(long long test_id, const ChannelTable& table, int busy_wait_ms) {
  if (!ArchiveUsable() || test_id == 0) return true;
  return ExecSqlWithin(KeepChannelsStatement(test_id, table), busy_wait_ms);
}

bool ChannelSheetRows(const ArchivedTest& test, const ChannelTable& table,
                      const HeatRunSettings& settings, std::vector<std::vector<std::string>>* rows,
                      std::string* error) {
  rows->clear();
  ChannelSummary summary(table, settings);
  TestReadings readings;
  if (!readings.Open(test)) {
    *error = readings.Error();
    return false;
  }
  TestReading reading;
  while (readings.Next(&reading)) {
    LocalTime time;
    if (!ParseDateTime(reading.time, &time)) continue;
    CycleReadings values;
    for (int c = 0; c < kChannelCount; ++c) {
      if (reading.present[c]) values[c] = reading.values[c];
    }
    summary.Feed(time, values);
  }
  if (readings.Failed()) {
    *error = readings.Error();
    return false;
  }
  const int places = test.decimals == 2 ? 2 : 1;
  for (const ChannelSummaryRow& row : summary.Rows()) {
    rows->push_back(ChannelSummary::Texts(row, places));
  }
  return true;
}

}  // namespace tcs
