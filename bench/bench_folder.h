// A temporary program folder for the store benchmarks, on a disk rather than in memory so that
// commits cost what they cost on the user's machine.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "store/database.h"
#include "bench/bench_database.h"
#include "support/app_dir.h"

namespace tcs {

class BenchFolder {
 public:
  // parent: where to make the folder (first program argument, default /var/tmp).
  explicit BenchFolder(const std::string& parent) {
    std::string pattern = parent + "/tcs_bench_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw DbError("cannot make a folder in " + parent);
    dir_ = pattern;
    SetAppDir(dir_);
  }
  ~BenchFolder() {
    tcs::BenchDb().Close();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;

 private:
  std::string dir_;
};

inline std::string BenchParent(int argc, char** argv) { return argc > 1 ? argv[1] : "/var/tmp"; }

}  // namespace tcs
