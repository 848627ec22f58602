// A whole, consistent copy of the database in one new file, taken while other connections and
// other processes (the window running a test) go on writing.
#pragma once

#include <functional>
#include <string>

namespace tcs {

struct BackupResult {
  enum End {
    kDone,     // `target` holds the copy
    kExists,   // `target` was there already: nothing written, nothing replaced
    kStopped,  // progress asked to stop: no file left behind
    kFailed,   // `error` says why: no file left behind
  };
  End end = kFailed;
  std::string error;
  long long pages = 0;  // pages copied
};

// Copies the database file `database`, with what its write-ahead log holds, as it was at one
// moment, through SQLite's online backup: the source is read in one read transaction, so that
// rows committed meanwhile by other connections neither restart the copy nor enter it halfway.
// The copy is written beside `target` under a temporary name, checked (PRAGMA quick_check),
// flushed to the disk and only then given its name, which it never takes from an existing file.
// `progress(done, total)` (pages) is called after each step; returning false stops the copy.
// The database must exist: this never creates it.
// The copy's connections wait at most busy_timeout_ms for another connection's lock.
BackupResult BackupDatabase(const std::string& database, const std::string& target,
                            const std::function<bool(long long done, long long total)>& progress,
                            int busy_timeout_ms = 5000);

}  // namespace tcs
