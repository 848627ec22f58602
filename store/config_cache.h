// The configuration cache of one program folder: a copy of the config row (module count, decimals
// and the modules' sensor types) that the acquisition, the grids and the imports read.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace tcs {

class Database;

constexpr int kMaxModules = 8;
constexpr int kMaxChannels = 64;

// The configuration cache. Whoever changes a value runs the UPDATE first and sets the cache only
// when it succeeded.
class ConfigCache {
 public:
  std::atomic<int> module_count{0};  // 8-channel modules (config.modecnt)
  std::atomic<int> point_count{0};   // 2: readings "0.00", anything else "0.0"

  // Type letter of module m = 1..8 (config.mode1type..mode8type); empty for other m.
  std::string ModuleType(int m) const;
  void SetModuleType(int m, const std::string& letter);
  // The letters of modules 1..8.
  std::vector<std::string> ModuleTypes() const;

  // Fills the cache from the config table's first row on the folder's database; false when that
  // fails (logged), which leaves the cache as it was.
  bool Load(Database& db);

 private:
  mutable std::mutex types_mutex_;
  std::string types_[kMaxModules];
};

}  // namespace tcs
