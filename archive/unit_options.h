// The unit under test as the bench keeps it between tests and restarts (bench_option).
#pragma once

#include "archive/archive_types.h"

namespace tcs {

class Database;

// The bench options that hold it.
constexpr const char kUnitModelOption[] = "unit_model";
constexpr const char kUnitSerialOption[] = "unit_serial";
constexpr const char kUnitLoadOption[] = "unit_load";

// The stored unit; fields never stored are empty. On a connection of its own opened from
// `folder`. Throws DbError.
UnitUnderTest LoadUnitUnderTest(Database& folder);
// Stores the unit, replacing what was stored, in one transaction on a connection of its own.
// Throws DbError.
void SaveUnitUnderTest(Database& folder, const UnitUnderTest& unit);

}  // namespace tcs
