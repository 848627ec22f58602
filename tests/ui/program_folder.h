// Window tests: a fresh temporary program folder, started as the program starts (the folder's
// database with its tables), with a new bench on it.
#pragma once

#include <QTemporaryDir>
#include <memory>

#include "acquisition/program_tables.h"
#include "acquisition/bench.h"
#include "store/database.h"
#include "support/app_dir.h"
#include "tests/core/db_helpers.h"

namespace tcs::test {

// Replaces *dir with a new temporary folder, opens the program's database in it as the program
// does (*db, closed first) and makes *bench on it with the clock, link options and port roots
// given. False when the folder or the database could not be made.
inline bool StartProgramFolder(std::unique_ptr<QTemporaryDir>* dir, std::unique_ptr<Database>* db,
                               std::unique_ptr<Bench>* bench, Clock clock = {},
                               LinkOptions link = {}, PortRoots roots = {}) {
  bench->reset();
  db->reset();
  *dir = std::make_unique<QTemporaryDir>();
  if (!(*dir)->isValid()) return false;
  SetAppDir((*dir)->path().toStdString());
  *bench = std::make_unique<Bench>((*dir)->path().toStdString(), std::move(clock), std::move(roots),
                                   link);
  try {
    *db = std::make_unique<Database>(DatabaseFileIn(AppDir()));
    CreateTables(**db, (*bench)->Archive());
    (*db)->Connect();
  } catch (const DbError&) {
    return false;
  }
  return true;
}

}  // namespace tcs::test
