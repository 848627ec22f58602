// The archive's tables beside the program's three: made at start-up, their shape checked, and
// whether the archive can be used (a damaged or foreign table disables it, never the program).
#pragma once

#include <string>

#include "store/database.h"

namespace tcs {

// Table names and the columns of a reading.
constexpr const char* kArchivedTestTable = "archived_test";
constexpr const char* kArchivedReadingTable = "archived_reading";
// The channel table (names, limits, shown, ambient) as it stood when a test was archived.
constexpr const char* kArchivedChannelTable = "archived_channel";
// The heat-run figures (rise, rate, stable since) each channel showed after a test's last
// stored cycle.
constexpr const char* kArchivedHeatTable = "archived_heat";

// The archive's table creator (see CreateTables), run on the start-up connection after the
// store's tables (a new file has incremental auto-vacuum by then, so that deleted tests give
// their space back). Makes the archive's tables when missing, checks the shape of those that
// exist, and gives a test left in newdata by a program without the archive its row (the latest
// test). Never throws: a problem disables the archive (ArchiveUsable() false, ArchiveProblem() says why,
// logged under "Except"), and the program starts and tests as without it.
void PrepareArchive(Database& db);

// True once PrepareArchive found the archive usable.
bool ArchiveUsable();
// The text of the one box the window shows at start-up when the archive is disabled; empty
// when it is usable.
std::string ArchiveProblem();

// Opens a connection of the archive's own on the folder's database file, with the settings
// of the folder's connection (synchronous NORMAL in WAL). Throws DbError.
Database OpenArchiveConnection(const Database& folder);

// Back to "not prepared" (tests).
void ResetArchiveStateForTest();
// Caps the file at `pages` pages for the archive's connections (SQLite's max_page_count), so
// that tests meet a full disk; 0 lifts the cap.
void SetArchivePageLimitForTest(long long pages);

}  // namespace tcs
