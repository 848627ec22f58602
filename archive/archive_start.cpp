// Archiving newdata's rows at the start of a test, in the transaction that empties it.
#include "archive/archive_start.h"

#include <sqlite3.h>

#include "archive/archive_channels.h"
#include "archive/archive_columns.h"
#include "archive/archive_schema.h"
#include "store/database.h"
#include "support/format.h"
#include "support/log.h"
#include "support/log_names.h"

namespace tcs {

namespace {

using archive_detail::ValueColumns;

bool IsDiskFull(const std::string& error) {
  return error.find(sqlite3_errstr(SQLITE_FULL)) != std::string::npos;
}

long long LatestTestId(Database& db) {
  Statement q = db.Prepare("SELECT max(id) FROM archived_test WHERE latest = 1");
  return q.Step() && !q.IsNull(0) ? q.Int(0) : 0;
}

// The stored channel table (channel_setting) as test `id`'s, replacing what was kept.
void CopyStoredChannels(Database& db, long long id) {
  Statement old = db.Prepare("DELETE FROM archived_channel WHERE test_id = ?1");
  old.BindInt(1, id);
  old.Step();
  if (!db.TableExists("channel_setting")) return;
  Statement copy = db.Prepare(
      "INSERT INTO archived_channel (test_id, channel, name, low, high, shown, ambient, "
      "rise_limit) SELECT ?1, channel, name, low, high, shown, ambient, rise_limit FROM "
      "channel_setting");
  copy.BindInt(1, id);
  copy.Step();
}

// Keeps newdata's rows as test `id`; returns how many.
long long CopyReadings(Database& db, long long id) {
  Statement copy = db.Prepare("INSERT INTO archived_reading (test_id, seq, time, " +
                              ValueColumns() + ") SELECT ?1, ID, dtime2, " + ValueColumns() +
                              " FROM newdata ORDER BY ID");
  copy.BindInt(1, id);
  copy.Step();
  Statement count = db.Prepare("SELECT changes()");
  count.Step();
  return count.Int(0);
}

// The test's alarm lines go with test `id`, and the channel table it ran with stays with it: the
// one kept since it started. A test started by an older program has none kept; the stored table
// is the best there is.
void KeepChannelsAndAlarms(Database& db, long long id) {
  if (db.TableExists("alarm_event")) {
    Statement alarms = db.Prepare("UPDATE alarm_event SET test_id = ?1 WHERE test_id = 0");
    alarms.BindInt(1, id);
    alarms.Step();
  }
  Statement kept = db.Prepare("SELECT 1 FROM archived_channel WHERE test_id = ?1 LIMIT 1");
  kept.BindInt(1, id);
  if (!kept.Step()) CopyStoredChannels(db, id);
}

// The new test's channel table: the one it starts with, else the stored table's rows.
void KeepStartChannels(Database& db, long long id, const TestStart& start) {
  if (start.channels) {
    db.Exec(KeepChannelsStatement(id, *start.channels));
  } else {
    CopyStoredChannels(db, id);
  }
}

void ArchiveAndStart(Database& db, const TestStart& start, TestStartResult* result) {
  // The write lock first: nothing can come between the copy and the deletion.
  db.Exec("BEGIN IMMEDIATE");
  long long id = LatestTestId(db);
  const bool has_rows = !db.SelectAll("SELECT 1 FROM newdata LIMIT 1").rows.empty();
  if (has_rows) {
    if (id == 0) {
      // Rows without a row of their own (a database older than the archive, adopted at the
      // start-up of another process): kept with what is known.
      archive_detail::AdoptTestInNewdata(db);
      id = LatestTestId(db);
    }
    const long long rows = CopyReadings(db, id);
    Statement done = db.Prepare(
        "UPDATE archived_test SET latest = 0, row_count = ?2, "
        "started = coalesce(started, (SELECT dtime2 FROM newdata ORDER BY ID LIMIT 1)), "
        "ended = max(coalesce(ended, ''), (SELECT dtime2 FROM newdata ORDER BY ID DESC LIMIT 1)) "
        "WHERE id = ?1");
    done.BindInt(1, id);
    done.BindInt(2, rows);
    done.Step();
    result->archived_id = id;
    result->archived_rows = rows;
    KeepChannelsAndAlarms(db, id);
  }
  // Alarm lines of a test that is not kept go with it.
  if (db.TableExists("alarm_event")) db.Exec("DELETE FROM alarm_event WHERE test_id = 0");
  // A test without readings is not kept; nor are rows of an older program's crash, if any.
  db.Exec("DELETE FROM archived_channel WHERE test_id IN (SELECT id FROM archived_test WHERE "
          "latest = 1)");
  if (db.TableExists(kArchivedHeatTable)) {
    db.Exec(
        "DELETE FROM archived_heat WHERE test_id IN (SELECT id FROM archived_test WHERE "
        "latest = 1)");
  }
  db.Exec("DELETE FROM archived_test WHERE latest = 1");
  db.Exec("DELETE FROM newdata");

  Statement add = db.Prepare(
      "INSERT INTO archived_test (latest, started, module_count, decimals, " +
      archive_detail::SensorTypeColumns() +
      ", instrument_number, instrument_model, unit_model, unit_serial, unit_load, setup_name, "
      "rate_window_minutes, stable_threshold, final_readings, interval_ms) VALUES (1, ?1, ?2, "
      "?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21)");
  add.BindText(1, start.started);
  add.BindInt(2, start.module_count);
  add.BindInt(3, start.decimals);
  for (int m = 0; m < 8; ++m) add.BindText(4 + m, start.sensor_types[m]);
  add.BindText(12, start.instrument_number);
  add.BindText(13, start.instrument_model);
  add.BindText(14, start.unit.model);
  add.BindText(15, start.unit.serial);
  add.BindText(16, start.unit.load);
  add.BindText(17, start.setup_name);
  if (start.heat_run) {
    add.BindInt(18, start.heat_run->window_minutes);
    add.BindDouble(19, start.heat_run->threshold_k_per_h);
    add.BindInt(20, start.heat_run->final_readings);
  }
  if (start.interval_ms > 0) add.BindInt(21, start.interval_ms);
  add.Step();
  result->test_id = LatestTestId(db);
  KeepStartChannels(db, result->test_id, start);
  db.Commit();
}

}  // namespace

TestStartResult StartNewTest(const ArchiveState& archive, Database& folder,
                             const TestStart& start) {
  TestStartResult result;
  if (!archive.Usable()) {
    // As without the archive: the previous test's rows go.
    try {
      folder.Exec("delete from newdata");
      result.started = true;
    } catch (const DbError& e) {
      LogSqlFailure(e);
      result.message = "数据库操作失败，测试已停止。\n" + std::string(e.what());
    }
    return result;
  }
  try {
    Database db = OpenArchiveConnection(archive, folder);
    ArchiveAndStart(db, start, &result);
    result.started = true;
  } catch (const DbError& e) {
    const std::string error = e.what();
    WriteLog("archiving newdata failed: " + error, kDatabaseErrorLog);
    result = TestStartResult();
    result.message =
        (IsDiskFull(error) ? "磁盘空间不足，上一次测试无法存入测试档案，本次测试未开始。"
                           : "上一次测试无法存入测试档案，本次测试未开始。") +
        std::string("\n上一次测试的数据仍保留在数据库中。\n") + error;
  }
  return result;
}

bool KeepLatestReportFields(const ArchiveState& archive, Database& folder,
                            const ReportFields& fields, bool test_ended, std::string* error,
                            const Clock& clock) {
  if (!archive.Usable()) return true;
  try {
    Database db = OpenArchiveConnection(archive, folder);
    std::string sql = "UPDATE archived_test SET ";
    for (int k = 0; k < ReportFields::kCount; ++k) {
      sql += std::string(ReportFields::Column(k)) + " = ?" + std::to_string(k + 1) + ", ";
    }
    sql += "ended = CASE WHEN ?11 THEN ?12 ELSE ended END WHERE latest = 1";
    Statement update = db.Prepare(sql);
    for (int k = 0; k < ReportFields::kCount; ++k) update.BindText(k + 1, fields.Field(k));
    update.BindInt(11, test_ended ? 1 : 0);
    update.BindText(12, FormatDateTime(clock.Now()));
    update.Step();
    return true;
  } catch (const DbError& e) {
    if (error != nullptr) *error = e.what();
    WriteLog(std::string("keeping the report fields failed: ") + e.what(), kDatabaseErrorLog);
    return false;
  }
}

bool KeepLatestUnit(const ArchiveState& archive, Database& folder, const UnitUnderTest& unit,
                    std::string* error) {
  if (!archive.Usable()) return true;
  try {
    Database db = OpenArchiveConnection(archive, folder);
    Statement update = db.Prepare(
        "UPDATE archived_test SET unit_model = ?1, unit_serial = ?2, unit_load = ?3 WHERE "
        "latest = 1");
    update.BindText(1, unit.model);
    update.BindText(2, unit.serial);
    update.BindText(3, unit.load);
    update.Step();
    return true;
  } catch (const DbError& e) {
    if (error != nullptr) *error = e.what();
    WriteLog(std::string("keeping the unit under test failed: ") + e.what(), kDatabaseErrorLog);
    return false;
  }
}

}  // namespace tcs
