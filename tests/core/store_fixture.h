// Test fixture for the data store: the log fixture's temporary program folder and pinned
// clock, the folder's database (opened at its first use, closed after each test), and the log
// read back as lines.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "acquisition/program_tables.h"
#include "store/database.h"
#include "tests/core/db_helpers.h"
#include "support/app_dir.h"
#include "support/codepage.h"
#include "tests/core/db_helpers.h"
#include "tests/core/log_fixture.h"

namespace tcs {

class StoreTest : public LogFixture {
 protected:
  void TearDown() override {
    db_.reset();
    LogFixture::TearDown();
  }

  // The program folder's database, opened as the program opens it at its first use.
  Database& db() {
    if (db_ == nullptr) db_ = std::make_unique<Database>(DatabaseFileIn(AppDir()));
    return *db_;
  }
  // Closes it (after the checkpoint); the next db() opens it again.
  void CloseDatabase() { db_.reset(); }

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

  // Whether the folder's archive can be used, as the last StartDatabase found it.
  ArchiveState archive_;

  // The database opened with its tables, as the program starts.
  void StartDatabase() {
    CreateTables(db(), archive_);
    db().Connect();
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

  // One value of the first row of a query on the folder's connection ("" for NULL).
  std::string Scalar(const std::string& sql) {
    ResultSet rs;
    EXPECT_TRUE(OpenQuery(db(), sql, rs)) << sql;
    return rs.Eof() || rs.Data().columns.empty() ? "" : rs.AsString(rs.Data().columns[0]);
  }

 private:
  std::unique_ptr<Database> db_;
};

}  // namespace tcs
