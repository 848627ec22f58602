// The database file's tables at start-up: the store's own (config with its default row, newdata,
// olddata), then those of the rooms above it, which the caller lists.
#pragma once

#include <functional>
#include <vector>

#include "store/database.h"

namespace tcs {

// Makes one room's missing tables on the start-up connection (and checks those that are there).
// Throws DbError to stop the start; a room that can do without its tables catches its own errors.
using TableCreator = std::function<void(Database& db)>;

// A new file first takes incremental auto-vacuum; then config (with its default row), newdata,
// olddata and olddata's time index; then each room's creator, in the order given, all on one
// operation's connection to the folder's database (opened before its own connection, which then
// finds the file's settings made). Throws DbError, whose text names the file.
void CreateTables(const Database& folder, const std::vector<TableCreator>& rooms);

}  // namespace tcs
