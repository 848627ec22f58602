// The archive's tables: creation at start-up, shape check, and whether the archive is usable.
#include "archive/archive_schema.h"

#include <strings.h>

#include <cctype>

#include <set>
#include <vector>

#include "archive/archive_columns.h"
#include "archive/archive_types.h"
#include "support/log.h"
#include "support/log_names.h"

namespace tcs {

namespace archive_detail {

// Builds the 64 reading columns with `prefix` before each, e.g. prefix "n." gives "n.val1, n.val2,
// …, n.val64"; they run in channel order, so in a result whose first column comes before this
// list, column n holds channel n.
std::string ValueColumns(const std::string& prefix) {
  std::string s;
  for (int n = 1; n <= 64; ++n) s += (n > 1 ? ", " : "") + prefix + "val" + std::to_string(n);
  return s;
}

// Gives "sensor_type1, …, sensor_type8", in the order the new test's insert binds them.
std::string SensorTypeColumns() {
  std::string s;
  for (int m = 1; m <= 8; ++m) s += (m > 1 ? ", sensor_type" : "sensor_type") + std::to_string(m);
  return s;
}

std::string ReportColumns() {
  std::string s;
  for (int k = 0; k < ReportFields::kCount; ++k) s += (k > 0 ? ", " : "") + std::string(ReportFields::Column(k));
  return s;
}

// The select list behind each read of archived_test; ArchivedTestFrom reads its result by
// position, so this order must stay in step with it.
std::string TestColumns() {
  std::string s = "started, ended, row_count, module_count, decimals, " + SensorTypeColumns() +
                  ", instrument_number, instrument_model, " + ReportColumns();
  for (const AddedTestColumn& column : AddedTestColumns()) s += std::string(", ") + column.name;
  return s;
}

const std::vector<AddedTestColumn>& AddedTestColumns() {
  // One list serves creation, the upgrade of an older table and the select list; ArchivedTestFrom
  // reads these columns in exactly this order, and the names must stay lower case because
  // AddMissingTestColumns compares them with lowered names.
  static const std::vector<AddedTestColumn> columns = {
      {"unit_model", "TEXT"},          {"unit_serial", "TEXT"},
      {"unit_load", "TEXT"},           {"setup_name", "TEXT"},
      {"rate_window_minutes", "INTEGER"}, {"stable_threshold", "REAL"},
      {"final_readings", "INTEGER"},   {"interval_ms", "INTEGER"}};
  return columns;
}

}  // namespace archive_detail

namespace {

// The same columns as TestColumns, with id (an alias of the rowid) and latest in front; latest
// defaults to 0, so only a row inserted with 1 counts as the running test.
std::string TestTableStatement() {
  std::string sql =
      "CREATE TABLE archived_test (id INTEGER PRIMARY KEY, latest INTEGER NOT NULL DEFAULT 0, "
      "started TEXT, ended TEXT, row_count INTEGER NOT NULL DEFAULT 0, module_count INTEGER, "
      "decimals INTEGER";
  for (int m = 1; m <= 8; ++m) sql += ", sensor_type" + std::to_string(m) + " TEXT";
  sql += ", instrument_number TEXT, instrument_model TEXT";
  for (int k = 0; k < ReportFields::kCount; ++k)
    sql += ", " + std::string(ReportFields::Column(k)) + " TEXT";
  for (const archive_detail::AddedTestColumn& column : archive_detail::AddedTestColumns())
    sql += std::string(", ") + column.name + " " + column.type;
  return sql + ")";
}

// WITHOUT ROWID with the key (test_id, seq) keeps each test's readings stored together in cycle
// order, so reading one test is a range scan of the key.
std::string ReadingTableStatement() {
  std::string sql =
      "CREATE TABLE archived_reading (test_id INTEGER NOT NULL, seq INTEGER NOT NULL, "
      "time TEXT NOT NULL";
  for (int n = 1; n <= 64; ++n) sql += ", val" + std::to_string(n) + " REAL";
  return sql + ", PRIMARY KEY (test_id, seq)) WITHOUT ROWID";
}

// Columns a table must have (more are allowed), each with its place in the primary key (0:
// not part of it).
struct ColumnRule {
  std::string name;
  int pk;
};

// The AddedTestColumns are left out because AddMissingTestColumns adds whichever are missing after
// this check.
std::vector<ColumnRule> TestTableRules() {
  std::vector<ColumnRule> rules = {{"id", 1},         {"latest", 0},       {"started", 0},
                                   {"ended", 0},      {"row_count", 0},    {"module_count", 0},
                                   {"decimals", 0},   {"instrument_number", 0},
                                   {"instrument_model", 0}};
  for (int m = 1; m <= 8; ++m) rules.push_back({"sensor_type" + std::to_string(m), 0});
  for (int k = 0; k < ReportFields::kCount; ++k)
    rules.push_back({ReportFields::Column(k), 0});
  return rules;
}

std::vector<ColumnRule> ReadingTableRules() {
  std::vector<ColumnRule> rules = {{"test_id", 1}, {"seq", 2}, {"time", 0}};
  for (int n = 1; n <= 64; ++n) rules.push_back({"val" + std::to_string(n), 0});
  return rules;
}

// Empty when the table has every column of the rules with its key place; else what is wrong.
std::string ShapeProblem(Database& db, const std::string& table,
                         const std::vector<ColumnRule>& rules) {
  // table_info gives one row per column; its name and pk columns are found by heading, not by
  // position.
  const DbRows info = db.SelectAll("PRAGMA table_info(" + table + ")");
  int name_col = -1, pk_col = -1;
  for (size_t i = 0; i < info.columns.size(); ++i) {
    if (info.columns[i] == "name") name_col = static_cast<int>(i);
    if (info.columns[i] == "pk") pk_col = static_cast<int>(i);
  }
  if (name_col < 0 || pk_col < 0) return "表 " + table + " 的结构无法读取";
  for (const ColumnRule& rule : rules) {
    bool found = false;
    for (const auto& row : info.rows) {
      const std::string name = row[name_col].value_or("");
      // Column names match without regard to case, as SQLite treats them; the first row of that
      // name decides, and a NULL pk counts as 0.
      if (strcasecmp(name.c_str(), rule.name.c_str()) != 0) continue;
      found = row[pk_col].value_or("0") == std::to_string(rule.pk);
      break;
    }
    if (!found) return "表 " + table + " 的列 " + rule.name + " 缺失或不符";
  }
  return "";
}

// The table-valued form of table_info, with NOCASE so that a column spelt RISE_LIMIT also counts.
bool ArchivedChannelHasRiseLimit(Database& db) {
  return !db.SelectAll(
                "SELECT 1 FROM pragma_table_info('archived_channel') WHERE name = 'rise_limit' "
                "COLLATE NOCASE")
              .rows.empty();
}

// A table kept by an earlier program lacks the columns added since: they are added, empty (its
// tests read back without a unit, rule or interval).
void AddMissingTestColumns(Database& db) {
  const DbRows info = db.SelectAll("PRAGMA table_info(archived_test)");
  int name_col = -1;
  for (size_t i = 0; i < info.columns.size(); ++i) {
    if (info.columns[i] == "name") name_col = static_cast<int>(i);
  }
  // Thrown inside Prepare's transaction; PrepareArchive rolls it back and disables the archive.
  if (name_col < 0) throw DbError("表 archived_test 的结构无法读取");
  std::set<std::string> present;
  for (const auto& row : info.rows) {
    std::string name = row[name_col].value_or("");
    // Lowered so that a column present in another case is not added again, which SQLite would
    // refuse as a duplicate.
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    present.insert(name);
  }
  for (const archive_detail::AddedTestColumn& column : archive_detail::AddedTestColumns()) {
    if (present.count(column.name) == 0) {
      db.Exec(std::string("ALTER TABLE archived_test ADD COLUMN ") + column.name + " " +
              column.type);
    }
  }
}

}  // namespace

// Gives rows in newdata a latest row only when none exists: started is the first row's dtime2, and
// module_count is the highest channel with a value in that row rounded up to modules of eight,
// e.g. values up to val12 give (12 + 7) / 8 = 2; a first row without values gives 0.
// ArchiveAndStart also calls it inside its own transaction.
void archive_detail::AdoptTestInNewdata(Database& db) {
  if (!db.TableExists("newdata")) return;
  // An existing latest row already owns newdata's rows.
  if (!db.SelectAll("SELECT 1 FROM archived_test WHERE latest = 1 LIMIT 1").rows.empty()) return;
  const DbRows first = db.SelectAll("SELECT dtime2, " + archive_detail::ValueColumns() +
                                    " FROM newdata ORDER BY ID LIMIT 1");
  if (first.rows.empty()) return;
  int channels = 0;
  for (int n = 1; n <= 64; ++n) {
    if (first.rows[0][n].has_value()) channels = n;
  }
  Statement insert = db.Prepare(
      "INSERT INTO archived_test (latest, started, module_count) VALUES (1, ?1, ?2)");
  insert.BindText(1, first.rows[0][0].value_or(""));
  insert.BindInt(2, (channels + 7) / 8);
  insert.Step();
}

namespace {

// All in one transaction, so a failed check leaves no half-made tables; columns are added and a
// test adopted only after both tables passed the check, since the adoption's insert relies on the
// checked columns.
void Prepare(Database& db) {
  db.BeginTransaction();
  if (!db.TableExists(kArchivedTestTable)) db.Exec(TestTableStatement());
  if (!db.TableExists(kArchivedReadingTable)) db.Exec(ReadingTableStatement());
  if (!db.TableExists(kArchivedChannelTable)) {
    db.Exec(
        "CREATE TABLE archived_channel (test_id INTEGER NOT NULL, channel INTEGER NOT NULL, "
        "name TEXT NOT NULL DEFAULT '', low REAL, high REAL, shown INTEGER NOT NULL DEFAULT 1, "
        "ambient INTEGER NOT NULL DEFAULT 0, rise_limit REAL, PRIMARY KEY (test_id, channel)) "
        "WITHOUT ROWID");
  } else if (!ArchivedChannelHasRiseLimit(db)) {
    // Kept by an earlier program: its tests stay, without rise limits.
    db.Exec("ALTER TABLE archived_channel ADD COLUMN rise_limit REAL");
  }
  if (!db.TableExists(kArchivedHeatTable)) {
    db.Exec(
        "CREATE TABLE archived_heat (test_id INTEGER NOT NULL, channel INTEGER NOT NULL, "
        "time TEXT NOT NULL, rise REAL, rate REAL, stable_since TEXT, "
        "PRIMARY KEY (test_id, channel)) WITHOUT ROWID");
  }
  std::string problem = ShapeProblem(db, kArchivedTestTable, TestTableRules());
  if (problem.empty()) problem = ShapeProblem(db, kArchivedReadingTable, ReadingTableRules());
  if (!problem.empty()) {
    // Rolled back here so PrepareArchive finds no open transaction; a DbError from any other step
    // leaves it open for PrepareArchive to roll back.
    db.Exec("ROLLBACK");
    throw DbError(problem);
  }
  AddMissingTestColumns(db);
  archive_detail::AdoptTestInNewdata(db);
  db.Commit();
}

}  // namespace

// Only a DbError disables the archive; on success the problem text is cleared.
void PrepareArchive(ArchiveState& archive, Database& db) {
  try {
    Prepare(db);
    archive.Set(true, "");
  } catch (const DbError& e) {
    // A failing rollback is ignored so that start-up still ends with the archive disabled.
    if (db.InTransaction()) {
      try {
        db.Exec("ROLLBACK");
      } catch (const DbError&) {
      }
    }
    const std::string problem =
        std::string("测试档案无法使用，已停用：") + e.what() +
        "\n以前的测试不能查看，新的测试开始时不再保存上一次测试；当前测试照常进行和保存。";
    WriteLog("archive disabled: " + std::string(e.what()), kDatabaseErrorLog);
    archive.Set(false, problem);
  }
}

Database OpenArchiveConnection(const ArchiveState& archive, const Database& folder) {
  Database db = folder.OpenOperation();
  db.Exec("PRAGMA synchronous = NORMAL");
  // The library zeroes freed pages by default: emptying newdata at a test's start, or deleting
  // a test, would write the freed pages once more (as large again as what was copied). Freed
  // pages are left as they are; only what costs no further writing is zeroed.
  db.SelectAll("PRAGMA secure_delete = FAST");
  const long long limit = archive.max_pages;
  // With a cap, a write that would pass it fails with SQLite's full error, which StartNewTest
  // reports as a full disk; 0 or below sets no cap.
  if (limit > 0) db.SelectAll("PRAGMA max_page_count = " + std::to_string(limit));
  return db;
}

}  // namespace tcs
