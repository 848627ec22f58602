// The information file's values in the database: the config row's module count and decimals.
#pragma once

namespace tcs {

class Database;

// "update config set modecnt='n'" / "update config set pointcnt='n'" on the folder's
// connection. Raise DbError (not logged).
void StoreModuleCount(Database& folder, int module_count);
void StorePointCount(Database& folder, int point_count);

}  // namespace tcs
