// Test fixture for the data store: a temporary program folder, a pinned log date and readers of
// the log lines.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "store/database.h"
#include "support/app_dir.h"
#include "support/clock.h"
#include "support/codepage.h"

namespace tcs {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tcs_store_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    SetAppDir(dir_);
    SetClockForTest([] {
      LocalTime t;
      t.year = 2024;
      t.month = 3;
      t.day = 5;
      t.hour = 10;
      return t;
    });
    CloseSharedConnection();
  }

  void TearDown() override {
    CloseSharedConnection();
    SetBusyTimeoutMs(5000);
    SetClockForTest({});
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // The lines of a log (texts without their time prefix), empty when the file is absent.
  std::vector<std::string> LogLines(const std::string& name) const {
    std::ifstream in(dir_ + "/Log/2024/3/2024-03-05__" + name + ".log", std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = Cp936ToUtf8(buffer.str());
    std::vector<std::string> lines;
    const std::string prefix = "[2024-03-05 10:00:00:000] ";
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      std::string line = text.substr(start, end - start);
      EXPECT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
      lines.push_back(line.substr(std::min(prefix.size(), line.size())));
    }
    EXPECT_EQ(start, text.size()) << "unterminated log line";
    return lines;
  }

  // CreateTables and ConnectDatabase, as the program starts.
  void StartDatabase() {
    CreateTables();
    ASSERT_TRUE(ConnectDatabase());
  }

  // One value of the first row of a query on the shared connection ("" for NULL).
  static std::string Scalar(const std::string& sql) {
    ResultSet rs;
    EXPECT_TRUE(OpenQuery(sql, rs)) << sql;
    return rs.Eof() || rs.Data().columns.empty() ? "" : rs.AsString(rs.Data().columns[0]);
  }

  std::string dir_;
};

}  // namespace tcs
