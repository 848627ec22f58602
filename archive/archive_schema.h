// The archive's tables beside the program's three: made at start-up, their shape checked, and
// whether the archive can be used (a damaged or foreign table disables it, never the program).
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "store/database.h"

namespace tcs {

// Table names and the columns of a reading.
constexpr const char* kArchivedTestTable = "archived_test";
constexpr const char* kArchivedReadingTable = "archived_reading";
// The channel table (names, limits, rise limits, shown, ambient) as it stood when a test was
// archived; one of an earlier program gets the rise_limit column at start-up.
constexpr const char* kArchivedChannelTable = "archived_channel";
// The heat-run figures (rise, rate, stable since) each channel showed after a test's last
// stored cycle.
constexpr const char* kArchivedHeatTable = "archived_heat";

// What one program folder's archive can do, as PrepareArchive found it at start-up. Owned by
// the folder's Bench; the acquisition thread and the window read it at the same time.
class ArchiveState {
 public:
  // True once PrepareArchive found the archive usable.
  bool Usable() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return usable_;
  }
  // The text of the one box the window shows at start-up when the archive is disabled; empty
  // when it is usable.
  std::string Problem() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return problem_;
  }
  void Set(bool usable, const std::string& problem) {
    std::lock_guard<std::mutex> lock(mutex_);
    usable_ = usable;
    problem_ = problem;
  }

  // The most pages the archive's connections may give the file (SQLite's max_page_count), 0
  // none. Tests set it to meet a full disk.
  std::atomic<long long> max_pages{0};

 private:
  mutable std::mutex mutex_;
  bool usable_ = false;
  std::string problem_;
};

// The archive's table creator (see CreateTables), run on the start-up connection after the
// store's tables (a new file has incremental auto-vacuum by then, so that deleted tests give
// their space back). Makes the archive's tables when missing, checks the shape of those that
// exist, and gives a test left in newdata by a program without the archive its row (the latest
// test). Never throws: a problem disables the archive (archive.Usable() false, archive.Problem()
// says why, logged under "Except"), and the program starts and tests as without it.
void PrepareArchive(ArchiveState& archive, Database& db);

// Opens a connection of the archive's own on the folder's database file, with the settings
// of the folder's connection (synchronous NORMAL in WAL) and the archive's page cap. Throws
// DbError.
Database OpenArchiveConnection(const ArchiveState& archive, const Database& folder);

}  // namespace tcs
