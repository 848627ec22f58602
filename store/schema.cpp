// CreateTables: the three tables of the database file and the default config row.
#include <string>

#include "archive/archive_schema.h"
#include "channels/channel_store.h"
#include "store/database.h"

namespace tcs {
namespace {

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

void CreateMissingTables(DirectConnection& db) {
  if (!db.TableExists("config")) {
    db.Exec(
        " CREATE TABLE config ([ID] INTEGER PRIMARY KEY,[modecnt] INTEGER NULL, [pointcnt] "
        "INTEGER NULL, [mode1type] varchar (5), [mode2type] varchar (5), [mode3type] varchar "
        "(5), [mode4type] varchar (5), [mode5type] varchar (5), [mode6type] varchar (5), "
        "[mode7type] varchar (5), [mode8type] varchar (5) )");
    db.BeginTransaction();
    db.Exec(
        "INSERT INTO config(modecnt,pointcnt,mode1type,mode2type,mode3type,mode4type,"
        "mode5type,mode6type,mode7type,mode8type)  VALUES "
        "(1,1,\"J\",\"K\",\"K\",\"K\",\"K\",\"K\",\"K\",\"K\");");
    db.Commit();
  }
  if (!db.TableExists("newdata")) db.Exec(DataTableStatement("newdata"));
  if (!db.TableExists("olddata")) db.Exec(DataTableStatement("olddata"));
  // The history plot reads a range of times; the index spares it a scan of the whole table.
  db.Exec("create index if not exists olddata_dtime on olddata(dtime)");
  CreateChannelTables(db);  // channel names and limits, heat-run settings, alarm lines
}

}  // namespace

void CreateTables() {
  const std::string path = DatabasePath();
  DirectConnection db;  // closed (rolling back) on the way out, also after an error
  try {
    db.Open(path);
    PrepareArchive(db);  // first: a new file takes its vacuum mode before any table
    CreateMissingTables(db);
  } catch (const DbError& e) {
    const std::string what = e.what();
    if (what.find(path) != std::string::npos) throw;
    throw DbError(what + " (" + path + ")");
  }
}

}  // namespace tcs
