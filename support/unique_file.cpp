// Claiming free file names for exports.
#include "support/unique_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/errno_text.h"

namespace tcs {

namespace {

// Numbered names tried before giving up: far more than one second of exports can use.
constexpr int kMostNames = 10000;

bool NameExists(const std::string& path) {
  struct stat st {};
  // Any lstat failure other than ENOENT counts as taken, so a name that cannot be checked is
  // skipped; lstat also counts a dangling link.
  return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// The number n of NumberedName(path, n) == name, or 0 when name is none of them.
int NumberOf(const std::string& path, const std::string& name) {
  for (int n = 1; n <= kMostNames; ++n) {
    if (NumberedName(path, n) == name) return n;
  }
  return 0;
}

bool Unsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP ||
         error == EPERM;
}

// One attempt to give the part file the name: 0 when done, else the errno (EEXIST: taken).
int PlaceOnce(const std::string& part, const std::string& name, PlaceMethod method) {
  switch (method) {
    case PlaceMethod::kRenameNoReplace:
      // RENAME_NOREPLACE makes the check and the rename one step, and a taken name fails with
      // EEXIST.
      if (renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
      }
      return errno;
    case PlaceMethod::kLink:
      // link also fails with EEXIST on a taken name; once linked, the part name is dropped so that
      // only the final name remains.
      if (link(part.c_str(), name.c_str()) != 0) return errno;
      unlink(part.c_str());
      return 0;
    case PlaceMethod::kClaimAndRename: {
      // O_EXCL creates the name only when it is free, so EEXIST here means taken, as it does for
      // the other two methods.
      const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) return errno;
      close(fd);
      // Replaces only the empty file just claimed.
      if (rename(part.c_str(), name.c_str()) != 0) {
        const int error = errno;
        // The claimed empty file is removed so that it does not hold the name.
        unlink(name.c_str());
        return error;
      }
      return 0;
    }
  }
  return EINVAL;
}

}  // namespace

std::string NumberedName(const std::string& path, int n) {
  // "out/a.csv" with n = 3 gives "out/a_3.csv"; a dot that appears only in a folder or at the
  // start of the name, as in "out.d/data" or ".cfg", puts the number at the end: "out.d/data_3",
  // ".cfg_3".
  if (n <= 1) return path;
  const size_t slash = path.find_last_of('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.find_last_of('.');
  const std::string number = "_" + std::to_string(n);
  if (dot == std::string::npos || dot <= start) return path + number;
  return path.substr(0, dot) + number + path.substr(dot);
}

int ClaimPartFile(const std::string& path, std::string* name, std::string* part,
                  std::string* error) {
  for (int n = 1; n <= kMostNames; ++n) {
    const std::string candidate = NumberedName(path, n);
    // Names already taken are skipped; the part file is then created with O_EXCL, and EEXIST,
    // meaning a part file of that name is already there, moves on to the next number.
    if (NameExists(candidate)) continue;
    const std::string candidate_part = PartFileName(candidate);
    const int fd = open(candidate_part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      *name = candidate;
      *part = candidate_part;
      return fd;
    }
    if (errno != EEXIST) {
      *error = path + ": " + ErrnoText(errno);
      return -1;
    }
  }
  *error = path + ": " + ErrnoText(EEXIST);
  return -1;
}

bool PlaceWithoutReplacing(const std::string& part, const std::string& path, std::string* name,
                           std::string* error, PlaceMethod first) {
  PlaceMethod method = first;
  // Numbering resumes at the name ClaimPartFile gave, so a name taken since then moves on to the
  // next number rather than back to the first.
  int n = NumberOf(path, *name);
  if (n == 0) n = 1;
  std::string candidate = *name;
  while (n <= kMostNames) {
    const int result = PlaceOnce(part, candidate, method);
    if (result == 0) {
      *name = candidate;
      return true;
    }
    if (result == EEXIST) {
      candidate = NumberedName(path, ++n);
      continue;
    }
    // The same candidate is retried with the next method, from RenameNoReplace to Link to
    // ClaimAndRename; errors from the last method end the attempt.
    if (Unsupported(result) && method != PlaceMethod::kClaimAndRename) {
      method = method == PlaceMethod::kRenameNoReplace ? PlaceMethod::kLink
                                                       : PlaceMethod::kClaimAndRename;
      continue;
    }
    *error = ErrnoText(result);
    return false;
  }
  *error = ErrnoText(EEXIST);
  return false;
}

}  // namespace tcs
