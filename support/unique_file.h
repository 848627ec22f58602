// Files that take their name only while it is free: an export never replaces a file. The
// name is claimed atomically (O_CREAT|O_EXCL, and a rename or link that fails on an existing
// name), so two writers in the same second, in one process or in two, get two names.
#pragma once

#include <string>

namespace tcs {

// The n-th name of a file: n = 1 is the path itself; n >= 2 puts "_n" before the extension
// (the part of the file name from its last '.', when that is not its first character):
// "d/20240305090702_测试报告.xls", 2 gives "d/20240305090702_测试报告_2.xls".
std::string NumberedName(const std::string& path, int n);

// The name that a file has while it is written: path + ".part".
inline std::string PartFileName(const std::string& path) { return path + ".part"; }

// Creates the part file of the first numbered name of `path` that is free, its own name and
// its part name both (the part name with O_CREAT|O_EXCL: no other writer can claim it too).
// Returns the descriptor, open for writing, with the name in *name and the part file's name in
// *part; -1 with the reason in *error.
int ClaimPartFile(const std::string& path, std::string* name, std::string* part,
                  std::string* error);

// How a part file takes its name; each fails on a name that exists instead of replacing it.
enum class PlaceMethod {
  kRenameNoReplace,  // renameat2(RENAME_NOREPLACE): one step
  kLink,             // link() to the name, then the part name removed
  kClaimAndRename,   // the name created with O_EXCL, then the part renamed onto that claim
};

// Gives the complete part file the name *name; when that name has been taken meanwhile, the
// next free numbered name of `path` after it, and *name says which. A file system that lacks a
// method falls back to the next one (from `first` on). False with the reason in *error; the
// part file is then left as it is, for the caller to remove.
bool PlaceWithoutReplacing(const std::string& part, const std::string& path, std::string* name,
                           std::string* error, PlaceMethod first = PlaceMethod::kRenameNoReplace);

}  // namespace tcs
