// Listing, reading, updating and deleting the archive's tests.
#include "archive/archive_tests.h"

#include <algorithm>

#include "archive/archive_columns.h"
#include "archive/archive_schema.h"
#include "store/database.h"
#include "support/log.h"
#include "support/log_names.h"

namespace tcs {

namespace {

// Shown when the archive is unusable without a recorded problem, as a fresh ArchiveState is before
// PrepareArchive sets it.
const char kDisabled[] = "测试档案已停用";

std::string Unusable(const ArchiveState& archive) {
  const std::string problem = archive.Problem();
  return problem.empty() ? kDisabled : problem;
}

// id and latest come first, then TestColumns: the order ArchivedTestFrom reads.
std::string SelectTests() {
  return "SELECT id, latest, " + archive_detail::TestColumns() + " FROM archived_test";
}

// Reads the columns by a running index in SelectTests' order, so each read here must match a
// column there; module_count is held to 0..8, e.g. a stored 12 reads as 8.
ArchivedTest ArchivedTestFrom(const Statement& q) {
  ArchivedTest t;
  int c = 0;
  t.id = q.Int(c++);
  t.latest = q.Int(c++) != 0;
  t.started = q.Text(c++);
  t.ended = q.Text(c++);
  t.rows = q.Int(c++);
  t.module_count = static_cast<int>(std::clamp(q.Int(c++), 0LL, 8LL));
  t.decimals = static_cast<int>(q.Int(c++));
  for (int m = 0; m < 8; ++m) t.sensor_types[m] = q.Text(c++);
  t.instrument_number = q.Text(c++);
  t.instrument_model = q.Text(c++);
  for (int k = 0; k < ReportFields::kCount; ++k) t.fields.Field(k) = q.Text(c++);
  // The columns of AddedTestColumns, empty for a test kept by an earlier program.
  t.unit.model = q.Text(c++);
  t.unit.serial = q.Text(c++);
  t.unit.load = q.Text(c++);
  t.setup_name = q.Text(c++);
  // The heat-run rule exists only when window and threshold are both set; the new test's insert
  // binds all three only for a test with a rule, and a NULL final_readings keeps the rule's
  // default.
  const int window = c++, threshold = c++, final_readings = c++;
  if (!q.IsNull(window) && !q.IsNull(threshold)) {
    HeatRunSettings rule;
    rule.window_minutes = static_cast<int>(q.Int(window));
    rule.threshold_k_per_h = q.Double(threshold);
    if (!q.IsNull(final_readings)) rule.final_readings = static_cast<int>(q.Int(final_readings));
    t.heat_run = rule;
  }
  // NULL, as stored for a test started without a positive interval, reads as 0.
  t.interval_ms = q.IsNull(c) ? 0 : static_cast<int>(q.Int(c));
  ++c;
  return t;
}

// The latest test's readings are newdata's rows: their count and times, from the first and the
// last row by ID (rows are only ever appended to newdata and emptied all at once, so the IDs
// run without gaps). False when newdata is empty.
bool FillFromNewdata(Database& db, ArchivedTest* t) {
  Statement first = db.Prepare("SELECT ID, dtime2 FROM newdata ORDER BY ID LIMIT 1");
  if (!first.Step()) return false;
  Statement last = db.Prepare("SELECT ID, dtime2 FROM newdata ORDER BY ID DESC LIMIT 1");
  last.Step();
  // With IDs 41 to 140 this gives 100 rows.
  t->rows = last.Int(0) - first.Int(0) + 1;
  if (t->started.empty()) t->started = first.Text(1);
  // The times are "yyyy-mm-dd hh:mm:ss" text, which sorts like time, so the later of the stored
  // end and the last row wins, and an empty stored end gives way.
  t->ended = std::max(t->ended, last.Text(1));
  return true;
}

}  // namespace

// Lists the latest test first, then the rest newest id first; a latest test whose newdata is still
// empty is left out. The transaction is only read in and ends when db closes.
bool ListTests(const ArchiveState& archive, Database& folder, std::vector<ArchivedTest>* tests,
               std::string* error) {
  tests->clear();
  if (!archive.Usable()) {
    *error = Unusable(archive);
    return false;
  }
  try {
    Database db = OpenArchiveConnection(archive, folder);
    // Read in one snapshot: a test archived meanwhile is not listed twice or missed.
    db.Exec("BEGIN");
    Statement q = db.Prepare(SelectTests() + " ORDER BY latest DESC, id DESC");
    while (q.Step()) {
      ArchivedTest t = ArchivedTestFrom(q);
      // FillFromNewdata runs in the same snapshot, so the counted rows belong to the listed row.
      if (t.latest && !FillFromNewdata(db, &t)) continue;
      tests->push_back(std::move(t));
    }
    return true;
  } catch (const DbError& e) {
    *error = e.what();
    WriteLog(std::string("listing the tests failed: ") + e.what(), kDatabaseErrorLog);
    return false;
  }
}

// A latest test with empty newdata is reported as missing, with the same message as an unknown id.
bool ReadTest(const ArchiveState& archive, Database& folder, long long id, ArchivedTest* test,
              std::string* error) {
  if (!archive.Usable()) {
    *error = Unusable(archive);
    return false;
  }
  try {
    Database db = OpenArchiveConnection(archive, folder);
    db.Exec("BEGIN");
    Statement q = db.Prepare(SelectTests() + " WHERE id = ?1");
    q.BindInt(1, id);
    if (q.Step()) {
      *test = ArchivedTestFrom(q);
      if (!test->latest || FillFromNewdata(db, test)) return true;
    }
    *error = "没有编号为 " + std::to_string(id) + " 的测试";
    return false;
  } catch (const DbError& e) {
    *error = e.what();
    WriteLog(std::string("reading a test failed: ") + e.what(), kDatabaseErrorLog);
    return false;
  }
}

// Writes any test's fields, the latest included; the id is parameter 1 and field k is parameter k
// + 2, e.g. the first field binds to ?2.
bool UpdateReportFields(const ArchiveState& archive, Database& folder, long long id,
                        const ReportFields& fields, std::string* error) {
  if (!archive.Usable()) {
    *error = Unusable(archive);
    return false;
  }
  try {
    Database db = OpenArchiveConnection(archive, folder);
    std::string sql = "UPDATE archived_test SET ";
    for (int k = 0; k < ReportFields::kCount; ++k) {
      sql += std::string(k > 0 ? ", " : "") + ReportFields::Column(k) + " = ?" +
             std::to_string(k + 2);
    }
    Statement update = db.Prepare(sql + " WHERE id = ?1");
    update.BindInt(1, id);
    for (int k = 0; k < ReportFields::kCount; ++k) update.BindText(k + 2, fields.Field(k));
    update.Step();
    Statement changed = db.Prepare("SELECT changes()");
    changed.Step();
    // changes() is 1 only when a row with that id existed; 0 means it did not.
    if (changed.Int(0) == 1) return true;
    *error = "没有编号为 " + std::to_string(id) + " 的测试";
    return false;
  } catch (const DbError& e) {
    *error = e.what();
    WriteLog(std::string("updating the report fields failed: ") + e.what(), kDatabaseErrorLog);
    return false;
  }
}

namespace {

long long Pragma(Database& db, const std::string& name) {
  Statement q = db.Prepare("PRAGMA " + name);
  return q.Step() ? q.Int(0) : 0;
}

// Pages given back per step: a few megabytes, so that one step holds the write lock briefly.
constexpr int kVacuumPagesPerStep = 1024;

}  // namespace

// All ids are deleted in one write transaction: an unknown id, the latest test, or an id listed
// twice (its second turn finds the row gone) stops the call with nothing deleted. The readings
// counted are the stored row_count values. Space is given back after the commit, and only in
// incremental auto-vacuum mode (auto_vacuum 2).
bool DeleteTests(const ArchiveState& archive, Database& folder, const std::vector<long long>& ids,
                 DeleteResult* result, std::string* error) {
  *result = DeleteResult();
  if (!archive.Usable()) {
    *error = Unusable(archive);
    return false;
  }
  try {
    Database db = OpenArchiveConnection(archive, folder);
    db.Exec("BEGIN IMMEDIATE");
    Statement find = db.Prepare("SELECT latest, row_count FROM archived_test WHERE id = ?1");
    Statement readings = db.Prepare("DELETE FROM archived_reading WHERE test_id = ?1");
    Statement test = db.Prepare("DELETE FROM archived_test WHERE id = ?1");
    // The test's channel table, figures and alarm lines go with it.
    std::vector<Statement> kept;
    if (db.TableExists(kArchivedChannelTable)) {
      kept.push_back(db.Prepare("DELETE FROM archived_channel WHERE test_id = ?1"));
    }
    if (db.TableExists(kArchivedHeatTable)) {
      kept.push_back(db.Prepare("DELETE FROM archived_heat WHERE test_id = ?1"));
    }
    if (db.TableExists("alarm_event")) {
      kept.push_back(db.Prepare("DELETE FROM alarm_event WHERE test_id = ?1"));
    }
    for (const long long id : ids) {
      find.Reset();
      find.BindInt(1, id);
      if (!find.Step()) {
        *error = "没有编号为 " + std::to_string(id) + " 的测试";
        return false;  // rolled back when db closes
      }
      if (find.Int(0) != 0) {
        *error = "最新的测试（编号 " + std::to_string(id) +
                 "）不能删除：它的数据就是当前测试的数据，下一次测试开始时才存入档案";
        return false;
      }
      result->readings += find.Int(1);
      find.Reset();
      readings.Reset();
      readings.BindInt(1, id);
      readings.Step();
      test.Reset();
      test.BindInt(1, id);
      test.Step();
      for (Statement& statement : kept) {
        statement.Reset();
        statement.BindInt(1, id);
        statement.Step();
      }
      ++result->tests;
    }
    db.Commit();
    const long long page_size = Pragma(db, "page_size");
    if (Pragma(db, "auto_vacuum") == 2) {
      result->space_returned = true;
      // Each incremental_vacuum step commits on its own, e.g. 3000 free pages take three steps of
      // up to 1024 pages; bytes_freed adds the pages each step removed times the page size.
      for (;;) {
        const long long free_pages = Pragma(db, "freelist_count");
        if (free_pages == 0) break;
        db.SelectAll("PRAGMA incremental_vacuum(" + std::to_string(kVacuumPagesPerStep) + ")");
        const long long left = Pragma(db, "freelist_count");
        result->bytes_freed += (free_pages - left) * page_size;
        if (left >= free_pages) break;  // nothing moved: leave the rest
      }
      // In WAL mode the file shrinks once the log is checkpointed into it.
      db.SelectAll("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    return true;
  } catch (const DbError& e) {
    *error = e.what();
    WriteLog(std::string("deleting tests failed: ") + e.what(), kDatabaseErrorLog);
    return false;
  }
}

}  // namespace tcs
