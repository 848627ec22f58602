// The configuration cache and its load from the config table.
#include "store/config_cache.h"

#include "store/database.h"

namespace tcs {

std::string ConfigCache::ModuleType(int m) const {
  // m is 1-based, so m = 1 reads types_[0]; m = 0 or 9 gives "" without taking the lock.
  if (m < 1 || m > kMaxModules) return "";
  std::lock_guard<std::mutex> lock(types_mutex_);
  return types_[m - 1];
}

void ConfigCache::SetModuleType(int m, const std::string& letter) {
  if (m < 1 || m > kMaxModules) return;
  std::lock_guard<std::mutex> lock(types_mutex_);
  types_[m - 1] = letter;
}

std::vector<std::string> ConfigCache::ModuleTypes() const {
  std::lock_guard<std::mutex> lock(types_mutex_);
  // All eight letters are copied under one lock, so none is read halfway through a write.
  return std::vector<std::string>(types_, types_ + kMaxModules);
}

bool ConfigCache::Load(Database& db) {
  ResultSet rs;
  try {
    rs = db.Query("select  * from config ");
  } catch (const DbError& e) {
    // A failed query returns before any field changes, so the cache keeps its old values.
    LogSqlFailure(e);
    return false;
  }
  // An empty config table is not a failure: both counts become 0 and every type letter empty.
  const bool has_row = !rs.Eof();
  module_count = has_row ? static_cast<int>(rs.AsInt("modecnt")) : 0;
  point_count = has_row ? static_cast<int>(rs.AsInt("pointcnt")) : 0;
  for (int m = 1; m <= kMaxModules; ++m) {
    // The column name is built per module, e.g. m = 3 reads "mode3type".
    SetModuleType(m, has_row ? rs.AsString("mode" + std::to_string(m) + "type") : "");
  }
  rs.Close();
  return true;
}

}  // namespace tcs
