// Window tests: a fresh temporary program folder, started as the program starts (tables,
// shared connection) with the test state cleared.
#pragma once

#include <QTemporaryDir>
#include <memory>

#include "acquisition/program_tables.h"
#include "acquisition/test_state.h"
#include "store/database.h"
#include "support/app_dir.h"

namespace tcs::test {

// Replaces *dir with a new temporary folder and starts the program's database in it. False when
// the folder or the database could not be made.
inline bool StartProgramFolder(std::unique_ptr<QTemporaryDir>* dir) {
  *dir = std::make_unique<QTemporaryDir>();
  if (!(*dir)->isValid()) return false;
  CloseSharedConnection();
  SetAppDir((*dir)->path().toStdString());
  CreateTables();
  if (!ConnectDatabase()) return false;
  ResetTestStateForTest();
  return true;
}

}  // namespace tcs::test
