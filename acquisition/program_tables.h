// The tables of a program folder's database: the store's, then each room's, made at start-up.
#pragma once

#include <vector>

#include "archive/archive_schema.h"
#include "store/schema.h"

namespace tcs {

// The creators of the rooms that keep tables of their own, in the order they run: the channel
// table with the heat-run settings and the alarm lines, the test set-ups, then the test archive,
// which records in `archive` whether it can be used (`archive` must outlive the creators).
std::vector<TableCreator> ProgramTables(ArchiveState& archive);

// CreateTables(folder, ProgramTables(archive)): what every start of the window or of tcscan-cli
// does, with the bench's archive state. Throws DbError.
void CreateTables(const Database& folder, ArchiveState& archive);

// The same tables where nothing reads the archive's state afterwards (the store's own tests and
// the benchmarks). Throws DbError.
void CreateTables(const Database& folder);

}  // namespace tcs
