// Window tests: a fresh temporary program folder, started as the program starts (tables,
// shared connection), with a new bench on it.
#pragma once

#include <QTemporaryDir>
#include <memory>

#include "acquisition/program_tables.h"
#include "acquisition/bench.h"
#include "store/database.h"
#include "support/app_dir.h"

namespace tcs::test {

// Replaces *dir with a new temporary folder, starts the program's database in it and makes
// *bench on it with the clock, link options and port roots given. False when the folder or the
// database could not be made.
inline bool StartProgramFolder(std::unique_ptr<QTemporaryDir>* dir, std::unique_ptr<Bench>* bench,
                               Clock clock = {}, LinkOptions link = {}, PortRoots roots = {}) {
  bench->reset();
  *dir = std::make_unique<QTemporaryDir>();
  if (!(*dir)->isValid()) return false;
  CloseSharedConnection();
  SetAppDir((*dir)->path().toStdString());
  CreateTables();
  if (!ConnectDatabase()) return false;
  *bench = std::make_unique<Bench>((*dir)->path().toStdString(), std::move(clock), std::move(roots),
                                   link);
  return true;
}

}  // namespace tcs::test
