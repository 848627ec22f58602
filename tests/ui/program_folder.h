// Window tests: a fresh temporary program folder, started as the program starts (the folder's
// database with its tables) with the test state cleared.
#pragma once

#include <QTemporaryDir>
#include <memory>

#include "acquisition/test_state.h"
#include "store/database.h"
#include "support/app_dir.h"
#include "tests/core/db_helpers.h"

namespace tcs::test {

// Replaces *dir with a new temporary folder and opens the program's database in it as the
// program does (*db, closed first). False when the folder or the database could not be made.
inline bool StartProgramFolder(std::unique_ptr<QTemporaryDir>* dir,
                               std::unique_ptr<Database>* db) {
  db->reset();
  *dir = std::make_unique<QTemporaryDir>();
  if (!(*dir)->isValid()) return false;
  SetAppDir((*dir)->path().toStdString());
  try {
    *db = std::make_unique<Database>(DatabaseFileIn(AppDir()));
    CreateTables(**db);
    (*db)->Connect();
  } catch (const DbError&) {
    return false;
  }
  ResetTestStateForTest();
  return true;
}

}  // namespace tcs::test
