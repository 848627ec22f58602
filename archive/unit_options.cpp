// The unit under test in bench_option.
#include "archive/unit_options.h"

#include "store/bench_options.h"
#include "store/database.h"

namespace tcs {

UnitUnderTest LoadUnitUnderTest(Database& folder) {
  // The options' statements are prepared: on a connection of their own.
  Database db = folder.OpenOperation();
  UnitUnderTest unit;
  LoadBenchOption(db, kUnitModelOption, &unit.model);
  LoadBenchOption(db, kUnitSerialOption, &unit.serial);
  LoadBenchOption(db, kUnitLoadOption, &unit.load);
  return unit;
}

void SaveUnitUnderTest(Database& folder, const UnitUnderTest& unit) {
  Database db = folder.OpenOperation();
  db.BeginTransaction();
  try {
    SaveBenchOption(db, kUnitModelOption, unit.model);
    SaveBenchOption(db, kUnitSerialOption, unit.serial);
    SaveBenchOption(db, kUnitLoadOption, unit.load);
    db.Commit();
  } catch (const DbError&) {
    if (db.InTransaction()) {
      try {
        db.Exec("ROLLBACK");
      } catch (const DbError&) {
      }
    }
    throw;
  }
}

}  // namespace tcs
