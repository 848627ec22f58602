// CreateTables: the store's three tables of the database file, the default config row and the
// range index of the history, then the tables of the rooms the caller lists.
#include "store/schema.h"

#include <string>

#include "support/log.h"
#include "support/log_names.h"

namespace tcs {
namespace {

constexpr const char* kConfigTable =
    " CREATE TABLE config ([ID] INTEGER PRIMARY KEY,[modecnt] INTEGER NULL, [pointcnt] "
    "INTEGER NULL, [mode1type] varchar (5), [mode2type] varchar (5), [mode3type] varchar "
    "(5), [mode4type] varchar (5), [mode5type] varchar (5), [mode6type] varchar (5), "
    "[mode7type] varchar (5), [mode8type] varchar (5) )";
// One module, one decimal, module 1 of type J and the others of type K.
constexpr const char* kDefaultConfigRow =
    "INSERT INTO config(modecnt,pointcnt,mode1type,mode2type,mode3type,mode4type,"
    "mode5type,mode6type,mode7type,mode8type)  VALUES "
    "(1,1,\"J\",\"K\",\"K\",\"K\",\"K\",\"K\",\"K\",\"K\");";

std::string DataTableStatement(const std::string& table) {
  std::string sql = " CREATE TABLE " + table +
                    " ([ID] INTEGER PRIMARY KEY,[dtime] TimeStamp NOT NULL DEFAULT "
                    "(datetime('now','localtime')) , [dtime2] TimeStamp NOT NULL DEFAULT "
                    "(datetime('now','localtime')) ,";
  for (int n = 1; n <= 64; ++n) sql += " [val" + std::to_string(n) + "] FLOAT,";
  sql.pop_back();  // the comma after the last column
  sql += ")";
  return sql;
}

bool ConfigIsEmpty(Database& db) {
  return db.SelectAll("SELECT count(*) FROM config").rows[0][0] == DbValue("0");
}

// What was done that the log should tell, once the work is committed.
struct Repairs {
  bool row_restored = false;
  std::string row_refused;  // why a config table without a row could not get the default one
};

// Inside the caller's transaction: the table with its row, or the row a config table lacks.
Repairs CreateConfig(Database& db) {
  Repairs repairs;
  if (!db.TableExists("config")) {
    db.Exec(kConfigTable);
    db.Exec(kDefaultConfigRow);
  } else if (ConfigIsEmpty(db)) {
    // A config table of other columns cannot take the row; it is not ours to change.
    db.Exec("SAVEPOINT default_row");
    try {
      db.Exec(kDefaultConfigRow);
      repairs.row_restored = true;
    } catch (const DbError& e) {
      db.Exec("ROLLBACK TO default_row");
      repairs.row_refused = e.what();
    }
    db.Exec("RELEASE default_row");
  }
  return repairs;
}

// config and its row in one transaction: a start that is killed half-way leaves no config table
// or a config table with its row, never one without. A second start writes nothing.
Repairs CreateMissingTables(Database& db) {
  Repairs repairs;
  if (!db.TableExists("config") || ConfigIsEmpty(db)) {
    db.Exec("BEGIN IMMEDIATE");  // looked at again inside: another start may have been first
    repairs = CreateConfig(db);
    db.Commit();
  }
  if (!db.TableExists("newdata")) db.Exec(DataTableStatement("newdata"));
  if (!db.TableExists("olddata")) db.Exec(DataTableStatement("olddata"));
  return repairs;
}

// The history plot and the import's duplicate check read olddata by time; the index spares
// them a scan of the whole table. It is only that: an olddata without dtime (a table of
// another program) keeps the program starting, with one line in the log.
void CreateRangeIndex(Database& db) {
  try {
    db.Exec("create index if not exists olddata_dtime on olddata(dtime)");
  } catch (const DbError& e) {
    WriteLog(std::string("olddata 的时间索引无法建立,历史记录按时间查找会变慢：") + e.what(),
             kDatabaseErrorLog);
  }
}

// A file without tables takes incremental auto-vacuum (rooms that delete much, such as the
// archive, give the space back on request); only then is it set without a VACUUM of the whole
// file, so before any table.
void SetVacuumModeOfNewFile(Database& db) {
  if (db.SelectAll("SELECT 1 FROM sqlite_master LIMIT 1").rows.empty()) {
    db.Exec("PRAGMA auto_vacuum = INCREMENTAL");
  }
}

}  // namespace

void CreateTables(const Database& folder, const std::vector<TableCreator>& rooms) {
  const std::string path = folder.Path();
  try {
    Database db = folder.OpenOperation();  // closed (rolling back) on the way out, also after an error
    SetVacuumModeOfNewFile(db);
    const Repairs repairs = CreateMissingTables(db);
    if (repairs.row_restored) {
      WriteLog("config 表没有记录,已写入默认记录(1个模块,1位小数)", kNoteLog);
    } else if (!repairs.row_refused.empty()) {
      WriteLog("config 表没有记录,无法写入默认记录：" + repairs.row_refused, kDatabaseErrorLog);
    }
    CreateRangeIndex(db);
    for (const TableCreator& create : rooms) create(db);
  } catch (const DbError& e) {
    const std::string what = e.what();
    if (what.find(path) != std::string::npos) throw;
    throw DbError(what + " (" + path + ")");
  }
}

}  // namespace tcs
