// The benchmarks' database: the program folder's (AppDir()) database, as a benchmark program
// holds it for its one folder at a time and hands it to what it measures.
#pragma once

#include <memory>
#include <string>

#include "store/database.h"
#include "support/app_dir.h"

namespace tcs {

// The database of the current program folder, opened (and its tables made by the caller) when
// the folder changes; the one of the folder before is closed then. A benchmark runs on one
// folder at a time and keeps no reference across a change of folder.
inline Database& BenchDb() {
  static std::unique_ptr<Database> db;
  const std::string path = DatabaseFileIn(AppDir());
  if (db == nullptr || db->Path() != path) {
    db.reset();
    db = std::make_unique<Database>(path);
  }
  return *db;
}

}  // namespace tcs
