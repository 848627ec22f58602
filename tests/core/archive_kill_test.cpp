// A process killed (SIGKILL) at random moments while it archives newdata at the start of a
// test: afterwards the file holds either the old newdata or the whole archived test with
// newdata empty, never both missing and never half a test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "acquisition/program_tables.h"
#include "archive/archive_schema.h"
#include "archive/archive_start.h"
#include "tests/core/store_fixture.h"

namespace tcs {
namespace {

constexpr int kRows = 5000;

long long Count(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return -1;
  const long long n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
  sqlite3_finalize(stmt);
  return n;
}

class ArchiveKillTest : public StoreTest {
 protected:
  // A program folder whose newdata holds one test of kRows readings, kept as a template file.
  void MakeTemplate() {
    archive_.Set(false, "");
    StartDatabase();
    db().Close();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(DatabaseFileIn(AppDir()).c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    std::string sql = "INSERT INTO newdata(dtime2";
    std::string marks = "?";
    for (int c = 1; c <= 64; ++c) {
      sql += ",val" + std::to_string(c);
      marks += ",?";
    }
    sql += ") VALUES (" + marks + ")";
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
    for (int r = 0; r < kRows; ++r) {
      sqlite3_bind_text(stmt, 1, "2024-03-05 08:00:00", -1, SQLITE_STATIC);
      for (int c = 1; c <= 64; ++c) sqlite3_bind_double(stmt, c + 1, r + c / 100.0);
      ASSERT_EQ(sqlite3_step(stmt), SQLITE_DONE);
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    template_ = dir_ + "template.db";
    std::filesystem::copy_file(DatabaseFileIn(AppDir()), template_);
  }

  void RestoreTemplate() {
    for (const char* suffix : {"", "-wal", "-shm"}) {
      std::filesystem::remove(DatabaseFileIn(AppDir()) + suffix);
    }
    std::filesystem::copy_file(template_, DatabaseFileIn(AppDir()));
  }

  // What the file holds after the kill: 'o' old newdata, 'a' archived, '?' anything else.
  static char Outcome(std::string* detail) {
    sqlite3* db = nullptr;
    sqlite3_open(DatabaseFileIn(AppDir()).c_str(), &db);
    const long long newdata = Count(db, "SELECT count(*) FROM newdata");
    const long long archived = Count(db, "SELECT count(*) FROM archived_reading");
    const long long sum = Count(db, "SELECT CAST(round(total(val64)) AS INTEGER) FROM archived_reading");
    const long long tests = Count(db, "SELECT count(*) FROM archived_test WHERE latest = 0");
    const long long latest = Count(db, "SELECT count(*) FROM archived_test WHERE latest = 1");
    const std::string check = [&] {
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
      std::string text = sqlite3_step(stmt) == SQLITE_ROW
                             ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))
                             : "no answer";
      sqlite3_finalize(stmt);
      return text;
    }();
    sqlite3_close(db);
    *detail = "newdata " + std::to_string(newdata) + ", archived " + std::to_string(archived) +
              " in " + std::to_string(tests) + " tests, latest rows " + std::to_string(latest) +
              ", " + check;
    if (check != "ok") return '?';
    // Values r + 0.64 for r = 0..kRows-1 in val64.
    const long long expected_sum = 1LL * kRows * (kRows - 1) / 2 + kRows * 64 / 100;
    // Killed before start-up gave the rows their test's row (latest 0), or after.
    if (newdata == kRows && archived == 0 && tests == 0 && latest <= 1) return 'o';
    if (newdata == 0 && archived == kRows && sum == expected_sum && tests == 1 && latest == 1) {
      return 'a';
    }
    return '?';
  }

  std::string template_;
};

TEST_F(ArchiveKillTest, EitherTheOldRowsOrTheWholeArchivedTest) {
  MakeTemplate();
  // How long one archiving takes here, to spread the kills over it.
  RestoreTemplate();
  const auto t0 = std::chrono::steady_clock::now();
  {
    archive_.Set(false, "");
    CreateTables(db(), archive_);
    TestStart start;
    start.started = "2024-03-05 09:00:00";
    ASSERT_TRUE(StartNewTest(archive_, db(), start).started);
  }
  const auto full_us = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - t0)
                           .count();
  std::string detail;
  ASSERT_EQ(Outcome(&detail), 'a') << detail;

  std::mt19937 random(12345);
  int old_rows = 0, archived = 0;
  for (int i = 0; i < 30; ++i) {
    RestoreTemplate();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child starts as the program does and archives; its end is the kill, or _exit.
      archive_.Set(false, "");
      CreateTables(db(), archive_);
      TestStart start;
      start.started = "2024-03-05 09:00:00";
      const bool ok = StartNewTest(archive_, db(), start).started;
      _exit(ok ? 0 : 3);
    }
    const long long wait_us =
        std::uniform_int_distribution<long long>(0, full_us + full_us / 4)(random);
    // The last child is left to finish: on a loaded machine (or under a sanitizer) a forked
    // child can be far slower than the measured run, and every kill may land early.
    if (i < 29) {
      std::this_thread::sleep_for(std::chrono::microseconds(wait_us));
      kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
    const char outcome = Outcome(&detail);
    ASSERT_NE(outcome, '?') << "kill after " << wait_us << " us: " << detail;
    (outcome == 'o' ? old_rows : archived)++;
  }
  // Both ends were met: the last child archived the whole test, and at least one kill came
  // before the commit (the kills were spread over the whole archiving).
  EXPECT_GT(old_rows, 0);
  EXPECT_GT(archived, 0);
}

}  // namespace
}  // namespace tcs
