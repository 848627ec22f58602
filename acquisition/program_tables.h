// The tables of a program folder's database: the store's, then each room's, made at start-up.
#pragma once

#include <vector>

#include "store/schema.h"

namespace tcs {

// The creators of the rooms that keep tables of their own, in the order they run: the channel
// table with the heat-run settings and the alarm lines, then the test archive.
std::vector<TableCreator> ProgramTables();

// CreateTables(folder, ProgramTables()): what every start of the window or of tcscan-cli does.
// Throws DbError.
void CreateTables(const Database& folder);

}  // namespace tcs
