// Reading the channel table kept with an archived test.
#include "archive/archive_channels.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "archive/archive_rows.h"
#include "archive/archive_schema.h"
#include "channels/channel_summary.h"
#include "store/database.h"
#include "support/format.h"

namespace tcs {

// The outputs are reset first, so every failure leaves the default table and *found false. A
// reading error comes back as false with e.what(). A missing archived_channel table is not an
// error.
bool LoadArchivedChannels(const ArchiveState& archive, Database& folder, long long id,
                          ChannelTable* table, bool* found, std::string* error) {
  *table = ChannelTable();
  *found = false;
  try {
    Database db = OpenArchiveConnection(archive, folder);
    if (!db.TableExists(kArchivedChannelTable)) return true;
    Statement st = db.Prepare(
        "SELECT channel, name, low, high, shown, ambient, rise_limit FROM archived_channel "
        "WHERE test_id = ?1 ORDER BY channel");
    st.BindInt(1, id);
    ChannelTable read;
    while (st.Step()) {
      const long long channel = st.Int(0);
      // Rows whose channel is outside 1..kChannelCount are skipped and do not set *found.
      if (channel < 1 || channel > kChannelCount) continue;
      ChannelSetting& row = read.MutableRow(static_cast<int>(channel));
      row.name = st.Text(1);
      // NULL limit columns leave the default table's values in place instead of storing an empty
      // optional.
      if (!st.IsNull(2)) row.low = st.Double(2);
      if (!st.IsNull(3)) row.high = st.Double(3);
      row.shown = st.Int(4) != 0;
      row.ambient = st.Int(5) != 0;
      if (!st.IsNull(6)) row.rise_limit = st.Double(6);
      *found = true;
    }
    // The rows are validated as a whole only after all are read. On failure *table keeps the
    // default set at the start, not the partial read.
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

namespace {

// The test's row; the latest test's is looked up when the caller does not know it (0 when it
// has none).
bool KeptTestId(const ArchiveState& archive, Database& folder, const ArchivedTest& test,
                long long* id, std::string* error) {
  *id = test.id;
  // Only a latest test with id 0 needs the lookup. If no row is marked latest, max(id) is NULL and
  // *id stays 0.
  if (!test.latest || *id != 0) return true;
  try {
    Database db = OpenArchiveConnection(archive, folder);
    Statement q = db.Prepare("SELECT max(id) FROM archived_test WHERE latest = 1");
    if (q.Step() && !q.IsNull(0)) *id = q.Int(0);
    return true;
  } catch (const DbError& e) {
    *error = e.what();
    return false;
  }
}

}  // namespace

bool LoadTestChannels(const ArchiveState& archive, Database& folder, const ArchivedTest& test,
                      const ChannelTable& current, ChannelTable* table, std::string* error) {
  long long id = 0;
  if (!KeptTestId(archive, folder, test, &id, error)) return false;
  bool found = false;
  // An id of 0 skips the load, so found stays false. For the latest test that falls back to
  // `current` on the next line.
  if (id != 0 && !LoadArchivedChannels(archive, folder, id, table, &found, error)) return false;
  if (!found && test.latest) *table = current;
  return true;
}

namespace {

// An unset limit is written as SQL NULL, so it reads back as unset through the IsNull checks in
// LoadArchivedChannels.
std::string SqlLimit(const std::optional<double>& limit) {
  return limit ? FormatNumber(*limit) : std::string("NULL");
}

}  // namespace

// Always writes all kChannelCount rows, one VALUES tuple each, so the stored table never mixes
// rows from two edits. For test 7, channel 1 starts "(7,1,".
std::string KeepChannelsStatement(long long test_id, const ChannelTable& table) {
  // One statement: every row of the test is replaced, or none.
  std::string sql =
      "INSERT OR REPLACE INTO archived_channel (test_id, channel, name, low, high, shown, "
      "ambient, rise_limit) VALUES ";
  const std::string id = std::to_string(test_id);
  for (int c = 1; c <= kChannelCount; ++c) {
    const ChannelSetting& row = table.Row(c);
    if (c > 1) sql += ",";
    sql += "(" + id + "," + std::to_string(c) + "," + SqlText(row.name) + "," +
           SqlLimit(row.low) + "," + SqlLimit(row.high) + "," + (row.shown ? "1" : "0") + "," +
           (row.ambient ? "1" : "0") + "," + SqlLimit(row.rise_limit) + ")";
  }
  return sql;
}

void KeepTestChannels(const ArchiveState& archive, Database& folder, long long test_id,
                      const ChannelTable& table, int busy_wait_ms) {
  // An unusable archive or an unknown test (id 0) keeps nothing. Otherwise a DbError from
  // ExecWithin reaches the caller.
  if (!archive.Usable() || test_id == 0) return;
  folder.ExecWithin(KeepChannelsStatement(test_id, table), busy_wait_ms);
}

namespace {

// A number as SQL text that reads back as the same double (the shortest such text).
void AppendSqlExact(const std::optional<double>& v, std::string* sql) {
  // Non-finite values become NULL because SQL text has no literal for infinity or NaN.
  if (!v || !std::isfinite(*v)) {
    *sql += "NULL";
    return;
  }
  // std::to_chars without a precision writes the shortest text that parses back to the same
  // double. That is well under 40 characters, so `end.ptr` is valid.
  char text[40];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, *v);
  sql->append(text, end.ptr);
}

}  // namespace

std::string KeepFiguresStatement(long long test_id, const std::string& time,
                                 const ChannelFigures& figures) {
  // One statement: the figures of one cycle replace those of the one before, all or none.
  std::string sql =
      "INSERT OR REPLACE INTO archived_heat (test_id, channel, time, rise, rate, stable_since) "
      "VALUES ";
  // The length of the bare statement head tells whether any tuple has been appended. It decides
  // both the separating comma and the empty result.
  const size_t empty = sql.size();
  const std::string head = "(" + std::to_string(test_id) + ",";
  const std::string at = "," + SqlText(time) + ",";
  // Channels with no reading this cycle (`seen` false) get no row. A row kept from an earlier
  // cycle can then stay beside this cycle's rows with a different time, and LoadKeptFigures
  // rejects such a mix.
  for (int c = 1; c <= kChannelCount; ++c) {
    const ShownHeat& h = figures.Shown(c);
    if (!h.seen) continue;
    if (sql.size() > empty) sql += ",";
    sql += head;
    sql += std::to_string(c);
    sql += at;
    AppendSqlExact(h.rise, &sql);
    sql += ",";
    AppendSqlExact(h.rate, &sql);
    sql += ",";
    sql += h.stable_since ? SqlText(DateTimeText(*h.stable_since)) : std::string("NULL");
    sql += ")";
  }
  return sql.size() > empty ? sql : std::string();
}

void KeepTestFigures(const ArchiveState& archive, Database& folder, long long test_id,
                     const std::string& time, const ChannelFigures& figures, int busy_wait_ms) {
  if (!archive.Usable() || test_id == 0) return;
  const std::string sql = KeepFiguresStatement(test_id, time, figures);
  if (!sql.empty()) folder.ExecWithin(sql, busy_wait_ms);
}

// Reports success with *found false when the archive is unusable, no test row exists, or
// archived_heat was never created. Only a failed lookup or read returns false.
bool LoadKeptFigures(const ArchiveState& archive, Database& folder, const ArchivedTest& test,
                     KeptFigures* figures, bool* found, std::string* error) {
  *figures = KeptFigures();
  *found = false;
  if (!archive.Usable()) return true;  // nothing was kept
  long long id = 0;
  if (!KeptTestId(archive, folder, test, &id, error)) return false;
  if (id == 0) return true;
  try {
    Database db = OpenArchiveConnection(archive, folder);
    if (!db.TableExists(kArchivedHeatTable)) return true;
    Statement st = db.Prepare(
        "SELECT channel, time, rise, rate, stable_since FROM archived_heat WHERE test_id = ?1 "
        "ORDER BY channel");
    st.BindInt(1, id);
    while (st.Step()) {
      const long long channel = st.Int(0);
      if (channel < 1 || channel > kChannelCount) continue;
      KeptHeat& h = figures->channels[channel - 1];
      h.kept = true;
      if (!st.IsNull(2)) h.rise = st.Double(2);
      if (!st.IsNull(3)) h.rate = st.Double(3);
      h.stable_since = st.Text(4);
      // Written together, so of one cycle; rows of different cycles match no reading.
      const std::string time = st.Text(1);
      // The shared time is kept only while every row agrees. With times A, A, B the result becomes
      // "" at B and stays "" after that, so it matches no reading's time.
      figures->time = !*found || figures->time == time ? time : std::string();
      *found = true;
    }
    return true;
  } catch (const DbError& e) {
    *error = e.what();
    return false;
  }
}

// The kept figures are loaded before the readings. A failure there aborts the scan before any row
// is fed to `also` or the summary.
bool ChannelSheetScan(const ArchiveState& archive, Database& folder, const ArchivedTest& test,
                      const ChannelTable& table, const HeatRunSettings& settings,
                      std::vector<std::vector<std::string>>* rows, std::string* error,
                      bool* recomputed, const std::function<void(const CycleReadings&)>& also,
                      std::string* stable_since) {
  rows->clear();
  if (stable_since != nullptr) stable_since->clear();
  KeptFigures kept;
  bool found = false;
  if (!LoadKeptFigures(archive, folder, test, &kept, &found, error)) return false;
  ChannelSummary summary(table, settings);
  TestReadings readings(folder);
  if (!readings.Open(test)) {
    *error = readings.Error();
    return false;
  }
  TestReading reading;
  std::string last_time;
  while (readings.Next(&reading)) {
    // The last reading's time is taken before parsing, so an unparsable last time still decides
    // whether the kept figures match.
    last_time = reading.time;
    CycleReadings values;
    for (int c = 0; c < kChannelCount; ++c) {
      if (reading.present[c]) values[c] = reading.values[c];
    }
    // `also` gets every reading, even one whose time fails to parse. Such a reading is only left
    // out of the summary.
    if (also) also(values);
    LocalTime time;
    if (!ParseDateTime(reading.time, &time)) continue;
    summary.Feed(time, values);
  }
  if (readings.Failed()) {
    *error = readings.Error();
    return false;
  }
  // The kept figures belong to the last stored reading, or to none of this sheet.
  const bool use_kept = found && kept.time == last_time;
  // A test with no readings is not counted as recomputed.
  if (recomputed != nullptr) *recomputed = !use_kept && !last_time.empty();
  if (stable_since != nullptr) {
    if (use_kept) {
      *stable_since = StableSinceOfKept(kept, table);
    } else if (const std::optional<double> since = summary.TestStableSince()) {
      *stable_since = DateTimeText(*since);
    }
  }
  // Decimals 2 give two places; any other value, including 0 or unknown, gives one.
  const int places = test.decimals == 2 ? 2 : 1;
  // Each row is copied, so overriding it with kept figures leaves the summary unchanged.
  for (ChannelSummaryRow row : summary.Rows()) {
    if (use_kept) {
      const KeptHeat& h = kept.channels[row.channel - 1];
      row.rise = h.rise;
      row.rate = h.rate;
      row.stable_since = h.stable_since;
    }
    rows->push_back(ChannelSummary::Texts(row, places));
  }
  return true;
}

bool ChannelSheetRows(const ArchiveState& archive, Database& folder, const ArchivedTest& test,
                      const ChannelTable& table, const HeatRunSettings& settings,
                      std::vector<std::vector<std::string>>* rows, std::string* error,
                      bool* recomputed) {
  return ChannelSheetScan(archive, folder, test, table, settings, rows, error, recomputed, {},
                          nullptr);
}

// Plain string comparison orders these times correctly because they are fixed-width "yyyy-mm-dd
// hh:mm:ss" text. Of "…10:05:00" and "…10:07:30", the second wins.
std::string StableSinceOfKept(const KeptFigures& kept, const ChannelTable& table) {
  // Each channel's stable stretch runs unbroken from its stable-since time to the end: the test
  // is stable from the latest of them, once every counted channel is.
  std::string since;
  bool counted = false;
  for (int c = 1; c <= kChannelCount; ++c) {
    const KeptHeat& h = kept.channels[c - 1];
    // Channels without kept figures, hidden channels and ambient channels are not counted. A
    // counted channel with no stable-since time makes the test not stable, so the result is "".
    if (!h.kept || !table.Row(c).shown || table.Row(c).ambient) continue;
    if (h.stable_since.empty()) return "";
    counted = true;
    since = std::max(since, h.stable_since);
  }
  return counted ? since : "";
}

}  // namespace tcs
