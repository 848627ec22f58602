// Test fixture: a temporary program folder (the log's and the database's) and a pinned clock
// (the log's, and clock_ for what a test hands a clock to), with readers for the log files.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/app_dir.h"
#include "support/clock.h"
#include "support/log.h"

namespace tcs {

class LogFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tcs_log_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = std::string(pattern) + "/";
    SetAppDir(dir_);
    PinClock({2024, 3, 5, 9, 7, 2, 45});
  }

  void TearDown() override {
    SetLogClock({});
    SetAppDir("");
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
  }

  void PinClock(const LocalTime& t) {
    now_ = t;
    clock_ = Clock{[t] { return t; }};
    SetLogClock(clock_);
  }

  // The whole file, or "<missing>" when there is none.
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }

  // Today's file of that log name under the pinned date.
  std::string LogPath(const std::string& name) const {
    char date[16];
    std::snprintf(date, sizeof(date), "%04d-%02d-%02d", now_.year, now_.month, now_.day);
    return dir_ + "Log/" + std::to_string(now_.year) + "/" + std::to_string(now_.month) + "/" +
           date + "__" + name + ".log";
  }

  std::string ReadLog(const std::string& name) const { return ReadFile(LogPath(name)); }

  std::string dir_;
  LocalTime now_;
  Clock clock_;  // always now_
};

}  // namespace tcs
