// The config row's values that an information file sets.
#include "import/information_store.h"

#include <string>

#include "store/database.h"

namespace tcs {

void StoreModuleCount(Database& folder, int module_count) {
  folder.Exec("update config set modecnt='" + std::to_string(module_count) + "'");
}

void StorePointCount(Database& folder, int point_count) {
  folder.Exec("update config set pointcnt='" + std::to_string(point_count) + "'");
}

}  // namespace tcs
