// Window tests: a fresh temporary program folder with a new bench on it, started as the program
// starts (the bench's database with its tables).
#pragma once

#include <QTemporaryDir>
#include <memory>

#include "acquisition/program_tables.h"
#include "acquisition/bench.h"
#include "store/database.h"
#include "support/app_dir.h"
#include "tests/core/db_helpers.h"

namespace tcs::test {

// Replaces *dir with a new temporary folder and makes *bench on it (closed first) with the clock,
// link options and port roots given, its database started as the program does. False when the
// folder or the database could not be made.
inline bool StartProgramFolder(std::unique_ptr<QTemporaryDir>* dir, std::unique_ptr<Bench>* bench,
                               Clock clock = {}, LinkOptions link = {}, PortRoots roots = {}) {
  bench->reset();
  *dir = std::make_unique<QTemporaryDir>();
  if (!(*dir)->isValid()) return false;
  SetAppDir((*dir)->path().toStdString());
  *bench = std::make_unique<Bench>((*dir)->path().toStdString(), std::move(clock), std::move(roots),
                                   link);
  try {
    CreateTables((*bench)->Db(), (*bench)->Archive());
    (*bench)->Db().Connect();
  } catch (const DbError&) {
    return false;
  }
  return true;
}

}  // namespace tcs::test
