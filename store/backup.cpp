#include "store/backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "store/database.h"
#include "store/sqlite_util.h"
#include "support/errno_text.h"

namespace tcs {

namespace {

// Pages copied between two looks at the stop request (4 MB of 4 KB pages).
constexpr int kBackupStepPages = 1024;

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using BackupDb = std::unique_ptr<sqlite3, SqliteCloser>;

// Opens an existing file as a database: no SQLITE_OPEN_CREATE.
BackupDb OpenExistingDatabase(const std::string& path, int busy_timeout_ms, std::string* error) {
  sqlite3* db = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  BackupDb owned(db);
  if (rc != SQLITE_OK) {
    *error = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return nullptr;
  }
  sqlite3_busy_timeout(db, busy_timeout_ms);
  return owned;
}

// The temporary file beside the target, made empty (an empty file is an empty database to
// SQLite) with a name no other file has; its mode follows the umask as a new file's does.
bool MakeTemporary(const std::string& target, std::string* temporary, std::string* error) {
  std::vector<char> name(target.begin(), target.end());
  const std::string suffix = ".part-XXXXXX";
  name.insert(name.end(), suffix.begin(), suffix.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    const int reason = errno;
    *error = "无法在 " + target + " 旁边建立文件：" + ErrnoText(reason);
    return false;
  }
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  *temporary = name.data();
  return true;
}

// Writes the file's bytes through to the disk (the copy's connection is closed by then).
bool SyncToDisk(const std::string& path, bool directory, std::string* error) {
  const int fd = open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0 || fsync(fd) != 0) {
    const int reason = errno;
    *error = "无法把 " + path + " 写入磁盘：" + ErrnoText(reason);
    if (fd >= 0) close(fd);
    return false;
  }
  close(fd);
  return true;
}

std::string FolderOfBackup(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Gives the temporary file the target's name unless a file has taken that name meanwhile.
// False with errno set (EEXIST: the name is taken).
bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without that rename: a second link fails as well on a taken name.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return true;
  }
  if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  // Nor links (some drives' file systems): the name is looked at just before the rename.
  struct stat st {};
  if (lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return rename(from.c_str(), to.c_str()) == 0;
}

// Runs one statement of the backup's own; SQLite's text in *error when it fails.
bool RunOnBackup(sqlite3* db, const std::string& sql, std::string* error, DbRows* rows = nullptr) {
  return store_detail::RunStatement(db, sql, rows, true, error);
}

// The copy itself, from an open source into the temporary file.
BackupResult CopyInto(sqlite3* source, const std::string& temporary, int busy_timeout_ms,
                  const std::function<bool(long long, long long)>& progress) {
  BackupResult result;
  BackupDb copy = OpenExistingDatabase(temporary, busy_timeout_ms, &result.error);
  if (!copy) return result;
  // The copy's own writes need no journal: a copy that fails is thrown away whole.
  if (!RunOnBackup(copy.get(), "PRAGMA journal_mode=OFF", &result.error)) return result;
  sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", source, "main");
  if (backup == nullptr) {
    result.error = sqlite3_errmsg(copy.get());
    return result;
  }
  int rc;
  bool stopped = false;
  int busy_waits = 0;  // the copy holds its read transaction, so this is seldom more than once
  while ((rc = sqlite3_backup_step(backup, kBackupStepPages)) == SQLITE_OK ||
         ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++busy_waits * 50 <= busy_timeout_ms)) {
    if (rc != SQLITE_OK) sqlite3_sleep(50);
    const long long total = sqlite3_backup_pagecount(backup);
    if (!progress(total - sqlite3_backup_remaining(backup), total)) {
      stopped = true;
      break;
    }
  }
  result.pages = sqlite3_backup_pagecount(backup);
  sqlite3_backup_finish(backup);
  if (stopped) {
    result.end = BackupResult::kStopped;
    return result;
  }
  if (rc != SQLITE_DONE) {
    result.error = sqlite3_errstr(rc);
    return result;
  }
  progress(result.pages, result.pages);
  DbRows check;
  if (!RunOnBackup(copy.get(), "PRAGMA quick_check", &result.error, &check)) return result;
  const DbValue verdict =
      check.rows.empty() || check.rows[0].empty() ? DbValue() : check.rows[0][0];
  if (verdict != DbValue("ok")) {
    result.error = "备份文件检查未通过：" + verdict.value_or("没有结果");
    return result;
  }
  result.end = BackupResult::kDone;
  return result;
}

}  // namespace

BackupResult BackupDatabase(const std::string& database, const std::string& target,
                            const std::function<bool(long long, long long)>& progress,
                            int busy_timeout_ms) {
  BackupResult result;
  struct stat st {};
  if (lstat(target.c_str(), &st) == 0) {
    result.end = BackupResult::kExists;
    return result;
  }
  BackupDb source = OpenExistingDatabase(database, busy_timeout_ms, &result.error);
  if (!source) return result;
  // One read transaction for the whole copy: every step reads the same moment of the database
  // while the window goes on committing (a write-ahead log lets readers and a writer run
  // together).
  DbRows ignored;
  if (!RunOnBackup(source.get(), "BEGIN", &result.error) ||
      !RunOnBackup(source.get(), "SELECT count(*) FROM sqlite_master", &result.error, &ignored)) {
    return result;
  }
  std::string temporary;
  if (!MakeTemporary(target, &temporary, &result.error)) return result;
  result = CopyInto(source.get(), temporary, busy_timeout_ms, progress);
  std::string ended;
  RunOnBackup(source.get(), "COMMIT", &ended);
  source.reset();
  if (result.end == BackupResult::kDone && !SyncToDisk(temporary, false, &result.error)) {
    result.end = BackupResult::kFailed;
  }
  if (result.end == BackupResult::kDone && !RenameWithoutReplacing(temporary, target)) {
    const int reason = errno;
    if (reason == EEXIST) {
      result.end = BackupResult::kExists;  // a file took the name while the copy was made
    } else {
      result.end = BackupResult::kFailed;
      result.error = "无法把备份命名为 " + target + "：" + ErrnoText(reason);
    }
  }
  if (result.end != BackupResult::kDone) {
    unlink(temporary.c_str());
    return result;
  }
  std::string not_synced;
  SyncToDisk(FolderOfBackup(target), true, &not_synced);  // the new name on the disk; the copy is whole
  return result;
}

}  // namespace tcs
