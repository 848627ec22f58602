// Test fixture for the data store: the log fixture's temporary program folder and pinned
// clock, the shared connection closed around each test, and the log read back as lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/program_tables.h"
#include "store/database.h"
#include "support/codepage.h"
#include "tests/core/log_fixture.h"

namespace tcs {

class StoreTest : public LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    CloseSharedConnection();
  }

  void TearDown() override {
    CloseSharedConnection();
    SetBusyTimeoutMs(5000);
    LogFixture::TearDown();
  }

  // The lines of a log (texts without their time prefix), empty when the file is absent.
  std::vector<std::string> LogLines(const std::string& name) const {
    const std::string file = ReadLog(name);
    std::vector<std::string> lines;
    if (file == "<missing>") return lines;
    const std::string text = Cp936ToUtf8(file);
    const std::string prefix = "[2024-03-05 09:07:02:045] ";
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

  // The text of the DbError that f raises, or "<no error>".
  template <typename F>
  static std::string DbErrorText(F&& f) {
    try {
      f();
    } catch (const DbError& e) {
      return e.what();
    }
    return "<no error>";
  }

  // One value of the first row of a query on the shared connection ("" for NULL).
  static std::string Scalar(const std::string& sql) {
    ResultSet rs;
    EXPECT_TRUE(OpenQuery(sql, rs)) << sql;
    return rs.Eof() || rs.Data().columns.empty() ? "" : rs.AsString(rs.Data().columns[0]);
  }
};

}  // namespace tcs
