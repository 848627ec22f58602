// The channel table, the heat-run settings and the alarm lines in the database.
#include "channels/channel_store.h"

#include <cmath>

#include "store/database.h"
#include "support/format.h"

namespace tcs {

namespace {

// Every load problem starts with this text, because every failure path returns the default table.
const char kDamaged[] = "通道设置已损坏，各通道暂按未命名、无上下限显示：";

bool ChannelSettingHasColumn(Database& db, const char* column) {
  return !db.SelectAll("SELECT 1 FROM pragma_table_info('channel_setting') WHERE name = " +
                       SqlText(column) + " COLLATE NOCASE")
              .rows.empty();
}

}  // namespace

void CreateChannelTables(Database& db) {
  db.Exec(
      "CREATE TABLE IF NOT EXISTS channel_setting (channel INTEGER PRIMARY KEY, name TEXT NOT "
      "NULL DEFAULT '', low REAL, high REAL, shown INTEGER NOT NULL DEFAULT 1, ambient INTEGER "
      "NOT NULL DEFAULT 0, rise_limit REAL)");
  // A table of an earlier program has no rise limits: its rows stay, without one.
  if (!ChannelSettingHasColumn(db, "rise_limit")) {
    // Existing rows get NULL in the new column, meaning no rise limit.
    db.Exec("ALTER TABLE channel_setting ADD COLUMN rise_limit REAL");
  }
  db.Exec("CREATE TABLE IF NOT EXISTS channel_option (name TEXT PRIMARY KEY, value TEXT)");
  db.Exec(
      "CREATE TABLE IF NOT EXISTS alarm_event (id INTEGER PRIMARY KEY, test_id INTEGER NOT NULL "
      "DEFAULT 0, dtime TEXT NOT NULL, channel INTEGER NOT NULL, name TEXT NOT NULL DEFAULT '', "
      "value REAL NOT NULL, limit_value REAL NOT NULL, kind TEXT NOT NULL)");
  // Serves LoadAlarmEvents, which selects by test_id and orders by id.
  db.Exec("CREATE INDEX IF NOT EXISTS alarm_event_test ON alarm_event(test_id, id)");
}

ChannelTable LoadChannelTable(Database& folder, std::string* problem) {
  problem->clear();
  ChannelTable table;
  try {
    Database db = folder.OpenOperation();
    Statement st = db.Prepare(
        "SELECT channel, typeof(channel), name, typeof(name), low, typeof(low), high, "
        "typeof(high), shown, ambient, rise_limit, typeof(rise_limit) FROM channel_setting "
        "ORDER BY channel");
    // Indexed by channel number, with slot 0 unused. The range test comes first in the condition
    // below, so seen[channel] is only read for channels 1 to kChannelCount, and a second row for
    // the same channel is refused.
    bool seen[kChannelCount + 1] = {};
    while (st.Step()) {
      const long long channel = st.Int(0);
      // typeof must be integer, so a channel stored as text "17" or as real 17.0 counts as
      // damaged.
      if (st.Text(1) != "integer" || channel < 1 || channel > kChannelCount || seen[channel]) {
        *problem = kDamaged + std::string("通道号“") + st.Text(0) + "”无效";
        return ChannelTable();
      }
      seen[channel] = true;
      ChannelSetting& row = table.MutableRow(static_cast<int>(channel));
      if (st.Text(3) != "text" && st.Text(3) != "null") {
        *problem = kDamaged + ChannelProblem{0, static_cast<int>(channel), ChannelField::kName,
                                             "", "不是文本"}.Text();
        return ChannelTable();
      }
      row.name = st.Text(2);
      // NULL leaves the limit empty. An integer is accepted as a number: 40 stored as an integer
      // loads as 40.0.
      const auto limit = [&](int column, ChannelField field, std::optional<double>* out) {
        const std::string type = st.Text(column + 1);
        if (type == "null") return true;
        if (type != "real" && type != "integer") {
          *problem = kDamaged + ChannelProblem{0, static_cast<int>(channel), field, "",
                                               "“" + st.Text(column) + "”不是数字"}.Text();
          return false;
        }
        *out = st.Double(column);
        return true;
      };
      // Low, high and rise limit are checked in that order. The first bad one returns the default
      // table, dropping the rows already read.
      if (!limit(4, ChannelField::kLow, &row.low) || !limit(6, ChannelField::kHigh, &row.high) ||
          !limit(10, ChannelField::kRiseLimit, &row.rise_limit)) {
        return ChannelTable();
      }
      // Any nonzero value counts as true; these two columns get no type check.
      row.shown = st.Int(8) != 0;
      row.ambient = st.Int(9) != 0;
    }
  } catch (const DbError& e) {
    *problem = kDamaged + std::string(e.what());
    return ChannelTable();
  }
  // The checks across fields, such as low not above high, run only once every row has been read.
  if (const std::optional<ChannelProblem> bad = table.Check()) {
    *problem = kDamaged + bad->Text();
    return ChannelTable();
  }
  return table;
}

bool SaveChannelTable(Database& folder, const ChannelTable& table, std::string* error) {
  // The table is checked before the database is opened, so an invalid table touches nothing.
  if (const std::optional<ChannelProblem> bad = table.Check()) {
    *error = bad->Text();
    return false;
  }
  try {
    Database db = folder.OpenOperation();
    db.BeginTransaction();
    // All rows are deleted, then each channel from 1 to kChannelCount is inserted, all inside one
    // transaction.
    db.Exec("DELETE FROM channel_setting");
    Statement st = db.Prepare(
        "INSERT INTO channel_setting(channel, name, low, high, shown, ambient, rise_limit) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (int c = 1; c <= kChannelCount; ++c) {
      const ChannelSetting& row = table.Row(c);
      st.Reset();
      st.BindInt(1, c);
      st.BindText(2, row.name);
      if (row.low) st.BindDouble(3, *row.low); else st.BindNull(3);
      if (row.high) st.BindDouble(4, *row.high); else st.BindNull(4);
      st.BindInt(5, row.shown ? 1 : 0);
      st.BindInt(6, row.ambient ? 1 : 0);
      if (row.rise_limit) st.BindDouble(7, *row.rise_limit); else st.BindNull(7);
      st.Step();
    }
    // The prepared statement is released before the commit.
    st = Statement();
    db.Commit();
  } catch (const DbError& e) {
    *error = std::string("通道设置没有保存：") + e.what();
    return false;
  }
  return true;
}

HeatRunSettings LoadHeatRunSettings(Database& folder, std::string* problem) {
  problem->clear();
  HeatRunSettings settings;
  try {
    Database db = folder.OpenOperation();
    const DbRows rows = db.SelectAll("SELECT name, value FROM channel_option");
    for (const auto& row : rows.rows) {
      // Rows with a NULL name or value are skipped. Names not handled below are ignored.
      if (row.size() != 2 || !row[0] || !row[1]) continue;
      const std::string& name = *row[0];
      const std::string& value = *row[1];
      long long n = 0;
      if (name == "rate_window_minutes") {
        // A value that is not a number, or is outside 1 to 1440 (such as "0" or "1441"), becomes
        // -1 and is left for HeatRunSettingsProblem to judge.
        if (!ParseInt(value, &n) || n < 1 || n > 1440) n = -1;
        settings.window_minutes = static_cast<int>(n);
      } else if (name == "stable_threshold_k_per_h") {
        std::optional<double> v;
        std::string reason;
        // An empty value or one ParseLimit refuses becomes -1 in the same way.
        settings.threshold_k_per_h = ParseLimit(value, &v, &reason) && v ? *v : -1;
      } else if (name == "alarm_beep") {
        // Only the exact text "1" turns the beep on.
        settings.beep = value == "1";
      } else if (name == "final_readings") {
        if (!ParseInt(value, &n) || n < 1 || n > 100) n = -1;
        settings.final_readings = static_cast<int>(n);
      }
    }
  } catch (const DbError& e) {
    *problem = std::string("稳定判定设置读不出，按默认值：") + e.what();
    return HeatRunSettings();
  }
  const std::string bad = HeatRunSettingsProblem(settings);
  if (!bad.empty()) {
    *problem = "稳定判定设置已损坏，按默认值：" + bad;
    return HeatRunSettings();
  }
  return settings;
}

bool SaveHeatRunSettings(Database& folder, const HeatRunSettings& settings, std::string* error) {
  const std::string bad = HeatRunSettingsProblem(settings);
  if (!bad.empty()) {
    *error = bad;
    return false;
  }
  try {
    Database db = folder.OpenOperation();
    db.BeginTransaction();
    // name is the primary key, so each save overwrites the earlier value of each of the four
    // options.
    Statement st = db.Prepare("INSERT OR REPLACE INTO channel_option(name, value) VALUES (?, ?)");
    const std::pair<const char*, std::string> values[] = {
        {"rate_window_minutes", std::to_string(settings.window_minutes)},
        {"stable_threshold_k_per_h", FormatNumber(settings.threshold_k_per_h)},
        {"alarm_beep", settings.beep ? "1" : "0"},
        {"final_readings", std::to_string(settings.final_readings)}};
    for (const auto& [name, value] : values) {
      st.Reset();
      st.BindText(1, name);
      st.BindText(2, value);
      st.Step();
    }
    st = Statement();
    db.Commit();
  } catch (const DbError& e) {
    *error = std::string("设置没有保存：") + e.what();
    return false;
  }
  return true;
}

void StoreAlarmEvents(Database& folder, const std::vector<AlarmEvent>& events) {
  if (events.empty()) return;
  // Builds one multi-row INSERT for the whole batch. Texts are quoted with SqlText, and test_id is
  // always 0, the current test.
  std::string sql = "INSERT INTO alarm_event(test_id, dtime, channel, name, value, limit_value, kind) VALUES ";
  for (size_t i = 0; i < events.size(); ++i) {
    const AlarmEvent& e = events[i];
    if (i > 0) sql += ",";
    sql += "(0," + SqlText(e.time) + "," + std::to_string(e.channel) + "," + SqlText(e.name) +
           "," + FormatNumber(e.value) + "," + FormatNumber(e.limit) + "," +
           SqlText(e.KindText()) + ")";
  }
  // Runs directly on the folder's connection, without OpenOperation, and lets DbError through.
  folder.Exec(sql);
}

void ClearCurrentAlarmEvents(Database& folder) {
  // Only the current test's lines go; lines of archived tests keep their own ids.
  folder.Exec("DELETE FROM alarm_event WHERE test_id = 0");
}

bool LoadAlarmEvents(Database& folder, long long test_id, std::vector<AlarmEvent>* events, std::string* error) {
  events->clear();
  ResultSet rs;
  try {
    rs = folder.Query(
        "SELECT dtime, channel, name, value, limit_value, kind FROM alarm_event WHERE test_id = " +
        std::to_string(test_id) + " ORDER BY id");
  } catch (const DbError& e) {
    LogSqlFailure(e);
    *error = "报警记录读不出：" + std::string(e.what());
    return false;
  }
  // Rows come in id order, so the events come back in the order they were stored. The kind text is
  // mapped back through AlarmKindOfText.
  for (; !rs.Eof(); rs.Next()) {
    AlarmEvent e;
    e.time = rs.AsString("dtime");
    e.channel = static_cast<int>(rs.AsInt("channel"));
    e.name = rs.AsString("name");
    e.value = rs.AsDouble("value");
    e.limit = rs.AsDouble("limit_value");
    e.kind = AlarmKindOfText(rs.AsString("kind"));
    events->push_back(e);
  }
  return true;
}

}  // namespace tcs
