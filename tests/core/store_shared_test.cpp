// The folder's connection: its statements and queries, their log lines (LogSqlFailure),
// reopening, result sets, and use from several threads.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "store/database.h"
#include "tests/core/db_helpers.h"
#include "tests/core/store_fixture.h"

namespace tcs {
namespace {

using SharedTest = StoreTest;

// Each case first opens a good query into the same result set and then runs one failing text, so
// it checks that a failure empties the set's earlier rows and that the log grows by exactly one
// line per failure.
TEST_F(SharedTest, EachFailureIsOneLogLineAndTheConnectionStaysUsable) {
  StartDatabase();
  // query chooses OpenQuery or ExecSql; line is the exact log text expected, where a query's line
  // carries " sql异常." and a statement's line " 异常.", each followed by \r and SQLite's message.
  struct Case {
    bool query;
    std::string sql;
    std::string line;
  };
  const std::vector<Case> cases = {
      {true, "select nosuch from newdata",
       "select nosuch from newdata sql异常.\rno such column: nosuch"},
      {true, "selec 1", "selec 1 sql异常.\rnear \"selec\": syntax error"},
      {false, "INSERT INTO nosuch VALUES (1)",
       "INSERT INTO nosuch VALUES (1) 异常.\rno such table: nosuch"},
      {false, "INSERT INTO config(ID) VALUES (1)",
       "INSERT INTO config(ID) VALUES (1) 异常.\rUNIQUE constraint failed: config.ID"},
      {false, "INSERT INTO newdata(dtime) VALUES (NULL)",
       "INSERT INTO newdata(dtime) VALUES (NULL) 异常.\rNOT NULL constraint failed: "
       "newdata.dtime"},
  };
  // expected keeps every line so far, so each round compares the whole log and catches a line that
  // an earlier case repeated or lost.
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    ResultSet rs;
    ASSERT_TRUE(OpenQuery(db(), "select modecnt from config", rs));
    EXPECT_FALSE(c.query ? OpenQuery(db(), c.sql, rs) : ExecSql(db(), c.sql));
    if (c.query) {
      // After the failed query the set is closed and at its end, and it reads modecnt as empty
      // even though it held that row a moment before.
      EXPECT_FALSE(rs.IsOpen());
      EXPECT_TRUE(rs.Eof());
      EXPECT_EQ(rs.AsString("modecnt"), "");
    }
    expected.push_back(c.line);
    EXPECT_EQ(LogLines("Except"), expected);
    // The lock was released (another thread's statement would wait for ever) and the next
    // statements work.
    std::thread([this] { EXPECT_TRUE(ExecSql(db(), "UPDATE config SET modecnt = 1")); }).join();
    // Back on this thread, a second update is read back as "2" to show that writes still take
    // effect.
    EXPECT_TRUE(ExecSql(db(), "UPDATE config SET pointcnt = 2"));
    EXPECT_EQ(Scalar("select pointcnt from config"), "2");
  }
  EXPECT_EQ(LogLines("Except").size(), cases.size());
}

// Column names match without regard to case (VAL2, id, Val1), and ColumnIndex counts from 0 in
// select order, so val2 is 2 and an absent val3 is -1.
TEST_F(SharedTest, ResultSetReadsColumnsByNameAndWalksRows) {
  StartDatabase();
  ASSERT_TRUE(
      ExecSql(db(), "INSERT INTO newdata(dtime2, val1, val2) VALUES ('2024-01-01 00:00:00', "
              "-12.5, NULL)"));
  ASSERT_TRUE(ExecSql(db(), "INSERT INTO newdata(dtime2, val1) VALUES ('2024-01-01 00:00:01', 7)"));
  ResultSet rs;
  ASSERT_TRUE(OpenQuery(db(), "select ID, val1, val2, dtime2 from newdata order by ID", rs));
  ASSERT_TRUE(rs.IsOpen());
  EXPECT_EQ(rs.RowCount(), 2u);
  EXPECT_EQ(rs.Sql(), "select ID, val1, val2, dtime2 from newdata order by ID");
  EXPECT_EQ(rs.ColumnIndex("VAL2"), 2);
  EXPECT_EQ(rs.ColumnIndex("val3"), -1);
  EXPECT_EQ(rs.AsInt("id"), 1);
  EXPECT_EQ(rs.AsDouble("Val1"), -12.5);
  // AsInt cuts -12.5 toward zero, giving -12.
  EXPECT_EQ(rs.AsInt("val1"), -12);
  EXPECT_TRUE(rs.IsNull("val2"));
  // A NULL reads as 0 through AsDouble; only IsNull tells it apart from a stored zero.
  EXPECT_EQ(rs.AsDouble("val2"), 0);
  rs.Next();
  EXPECT_FALSE(rs.Eof());
  EXPECT_EQ(rs.AsString("dtime2"), "2024-01-01 00:00:01");
  EXPECT_EQ(rs.AsInt("val1"), 7);
  rs.Next();
  EXPECT_TRUE(rs.Eof());
  EXPECT_EQ(rs.AsString("dtime2"), "");  // past the last row reads as empty
  // First goes back to row one even after the walk has passed the last row.
  rs.First();
  EXPECT_EQ(rs.AsInt("ID"), 1);

  // Reopening an open result set replaces its statement, columns and rows.
  ASSERT_TRUE(OpenQuery(db(), "select modecnt from config", rs));
  EXPECT_EQ(rs.RowCount(), 1u);
  EXPECT_EQ(rs.ColumnIndex("val1"), -1);
  EXPECT_EQ(rs.AsInt("modecnt"), 1);

  rs.Close();
  EXPECT_FALSE(rs.IsOpen());
  EXPECT_TRUE(rs.Eof());
  // MissingColumn stays false because no name outside the result was read before Close.
  EXPECT_FALSE(rs.MissingColumn());
  EXPECT_TRUE(LogLines("Except").empty());
}

// Reading an absent name logs once per name for the whole result set, not once per row or per
// accessor: two rows times four reads of vall/VALL give one line, and val2 gives one more, so
// "VALL" counts as the same name as "vall".
TEST_F(SharedTest, AColumnNotInTheResultIsLoggedNotReadAsZero) {
  StartDatabase();
  ASSERT_TRUE(ExecSql(db(), "INSERT INTO newdata(dtime2, val1) VALUES ('2024-01-01 00:00:00', 3)"));
  ASSERT_TRUE(ExecSql(db(), "INSERT INTO newdata(dtime2, val1) VALUES ('2024-01-01 00:00:01', 4)"));
  const std::string sql = "select val1 from newdata order by ID";
  ResultSet rs;
  ASSERT_TRUE(OpenQuery(db(), sql, rs));
  EXPECT_FALSE(rs.MissingColumn());
  // A misspelt name, read row after row and by every accessor: one line per name.
  for (; !rs.Eof(); rs.Next()) {
    EXPECT_EQ(rs.AsDouble("vall"), 0);
    EXPECT_EQ(rs.AsInt("VALL"), 0);
    EXPECT_EQ(rs.AsString("vall"), "");
    EXPECT_TRUE(rs.IsNull("vall"));
    EXPECT_EQ(rs.AsString("val2"), "");
  }
  EXPECT_TRUE(rs.MissingColumn());
  EXPECT_EQ(LogLines("Except"),
            (std::vector<std::string>{sql + " sql异常.\rno such column in the result: vall",
                                      sql + " sql异常.\rno such column in the result: val2"}));
  // A new query starts clean; the rows of an empty result and a failed query read as empty
  // without a line of their own.
  ASSERT_TRUE(OpenQuery(db(), "select val1 from newdata where ID < 0", rs));
  EXPECT_FALSE(rs.MissingColumn());
  EXPECT_EQ(rs.AsString("val1"), "");
  EXPECT_FALSE(OpenQuery(db(), "select nosuch from newdata", rs));
  EXPECT_EQ(rs.AsString("val1"), "");
  EXPECT_FALSE(rs.MissingColumn());
  // The third line comes from the failed query at 412; the empty result at 409 adds none.
  EXPECT_EQ(LogLines("Except").size(), 3u);
}

// Each text runs twice, first as a statement and then as a query; only semicolons and whitespace
// may follow the first statement, and anything else, even a SQL comment, refuses the whole text.
TEST_F(SharedTest, TextAfterTheStatementFailsAndNothingRuns) {
  StartDatabase();
  struct Case {
    std::string sql;
    bool ok;
  };
  const Case cases[] = {
      {"UPDATE config SET pointcnt = 7", true},
      {"UPDATE config SET pointcnt = 7;", true},
      {"UPDATE config SET pointcnt = 7; \r\n\t", true},
      {"UPDATE config SET pointcnt = 7;;", true},
      {"UPDATE config SET pointcnt = 7; DELETE FROM config", false},
      {"UPDATE config SET pointcnt = 7;DELETE FROM config;", false},
      {"UPDATE config SET pointcnt = 7; x", false},
      {"UPDATE config SET pointcnt = 7; -- note", false},
  };
  for (const bool query : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.sql);
      // pointcnt is reset to 1 before each case, so reading 7 afterwards shows the case's UPDATE
      // ran and reading 1 shows it did not.
      ASSERT_TRUE(ExecSql(db(), "UPDATE config SET pointcnt = 1"));
      const size_t lines = LogLines("Except").size();
      ResultSet rs;
      EXPECT_EQ(query ? OpenQuery(db(), c.sql, rs) : ExecSql(db(), c.sql), c.ok);
      // Nothing of a refused text ran, not even its first statement.
      EXPECT_EQ(Scalar("select pointcnt from config"), c.ok ? "7" : "1");
      EXPECT_EQ(Scalar("select count(*) from config"), "1");
      const std::vector<std::string> log = LogLines("Except");
      ASSERT_EQ(log.size(), lines + (c.ok ? 0 : 1));
      if (!c.ok) {
        const std::string mark = query ? " sql异常.\r" : " 异常.\r";
        // rfind at position 0 returns 0 only when the line starts with the text, mark and "more
        // than one statement: "; SQLite's detail may follow.
        EXPECT_EQ(log.back().rfind(c.sql + mark + "more than one statement: ", 0), 0u)
            << log.back();
      }
    }
  }
  // A query with a second statement after it returns no rows either.
  ResultSet rs;
  EXPECT_FALSE(OpenQuery(db(), "select modecnt from config; select 1", rs));
  EXPECT_FALSE(rs.IsOpen());
}

// Close on the folder's connection does not discard rows a result set already holds, and the next
// ExecSql or OpenQuery opens it again without an explicit Connect.
TEST_F(SharedTest, ClosedConnectionReopensOnTheNextStatement) {
  StartDatabase();
  ResultSet rs;
  ASSERT_TRUE(OpenQuery(db(), "select modecnt from config", rs));

  db().Close();
  // Rows already read stay readable; statements reopen the connection.
  EXPECT_EQ(rs.AsInt("modecnt"), 1);
  EXPECT_TRUE(ExecSql(db(), "UPDATE config SET modecnt = 4"));
  db().Close();
  db().Close();  // closing twice is harmless
  ASSERT_TRUE(OpenQuery(db(), "select modecnt from config", rs));
  EXPECT_EQ(rs.AsInt("modecnt"), 4);
  // The reopened connection has the settings of the first one.
  EXPECT_EQ(Scalar("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(Scalar("PRAGMA synchronous"), "1");  // NORMAL
  EXPECT_TRUE(LogLines("Except").empty());
}

// Each ExecSql in the child commits on its own, so every row must survive the kill; the values 0
// to 49 sum to 1225, which proves all fifty rows arrived with their values and not just that the
// count is right.
TEST_F(SharedTest, CommittedRowsSurviveACrashOfTheProgram) {
  StartDatabase();
  db().Close();  // a connection must not cross fork()
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0; i < 50; ++i) {
      // Exit code 3 marks a failed insert; the check at 491 then fails, because the child exited
      // instead of being killed.
      if (!ExecSql(db(), "INSERT INTO newdata(val1) VALUES (" + std::to_string(i) + ")")) _exit(3);
    }
    raise(SIGKILL);  // no close, no checkpoint, no destructors
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_EQ(Scalar("select count(*) from newdata"), "50");
  EXPECT_EQ(Scalar("select sum(val1) from newdata"), "1225.0");
}

// A folder at the file's path makes every reopen fail, and each attempt logs SQLite's "unable to
// open database file" under its own mark; once the file is back, the next statement reopens the
// connection with no other step.
TEST_F(SharedTest, ConnectionThatCannotReopenLogsAndRecovers) {
  StartDatabase();
  db().Close();
  const std::string path = DatabaseFileIn(AppDir());
  std::filesystem::rename(path, path + ".away");
  std::filesystem::create_directory(path);  // a folder where the file should be

  EXPECT_FALSE(ExecSql(db(), "UPDATE config SET modecnt = 2"));
  ResultSet rs;
  EXPECT_FALSE(OpenQuery(db(), "select modecnt from config", rs));
  EXPECT_EQ(LogLines("Except"),
            (std::vector<std::string>{
                "UPDATE config SET modecnt = 2 异常.\runable to open database file",
                "select modecnt from config sql异常.\runable to open database file"}));

  std::filesystem::remove(path);
  std::filesystem::rename(path + ".away", path);
  EXPECT_TRUE(ExecSql(db(), "UPDATE config SET modecnt = 2"));
  EXPECT_EQ(Scalar("select modecnt from config"), "2");
}

// A writer inserts val1 = 0..399 in order, a reader polls the count, and a closer shuts the shared
// connection every 2 ms; any statement that fails because of those closes raises failures.
TEST_F(SharedTest, StatementsFromSeveralThreadsAllRun) {
  StartDatabase();
  constexpr int kRows = 400;
  std::atomic<bool> writing{true};
  std::atomic<int> failures{0};

  std::thread writer([&] {
    for (int i = 0; i < kRows; ++i) {
      if (!ExecSql(db(), "INSERT INTO newdata(dtime2, val1) VALUES ('2024-01-01 00:00:00', " +
                   std::to_string(i) + ")")) {
        ++failures;
      }
    }
    writing = false;
  });
  std::thread reader([&] {
    long long seen = 0;
    ResultSet rs;
    while (writing) {
      if (!OpenQuery(db(), "select count(*) as n, max(val1) as top from newdata", rs)) {
        ++failures;
        continue;
      }
      const long long n = rs.AsInt("n");
      // The count may never shrink, and since rows arrive as 0, 1, 2 and so on, max(val1) must be
      // n - 1, for example 9 after ten rows.
      if (n < seen || (n > 0 && rs.AsInt("top") != n - 1)) ++failures;  // rows arrive in order
      seen = n;
    }
  });
  std::thread closer([&] {
    while (writing) {
      db().Close();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  writer.join();
  reader.join();
  closer.join();

  EXPECT_EQ(failures, 0);
  EXPECT_EQ(Scalar("select count(*) from newdata"), std::to_string(kRows));
  EXPECT_TRUE(LogLines("Except").empty());
}

// The other connection holds the write lock for about 200 ms; with a 30 s busy timeout the insert
// waits for the commit, succeeds and logs nothing.
TEST_F(SharedTest, WriterWaitsForAnotherConnectionsTransaction) {
  // Far longer than the commit takes even on a loaded machine: the writer must wait for it.
  db().SetBusyTimeoutMs(30000);
  StartDatabase();
  Database other(DatabaseFileIn(AppDir()), Database::Use::kOperation);
  other.BeginTransaction();
  other.Exec("INSERT INTO olddata(val1) VALUES (1)");  // holds the write lock

  std::thread committer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    other.Commit();
  });
  EXPECT_TRUE(ExecSql(db(), "INSERT INTO newdata(val1) VALUES (2)"));
  committer.join();
  // The other connection's row is in olddata, so its commit went through while the writer waited.
  EXPECT_EQ(Scalar("select count(*) from olddata"), "1");
  EXPECT_TRUE(LogLines("Except").empty());
}

// With a 100 ms timeout and a transaction that is never committed, the insert gives up with
// "database is locked" and one log line; once the other connection closes, the same insert
// succeeds and olddata stays empty.
TEST_F(SharedTest, FileLockedPastTheTimeoutGivesTheFailureLine) {
  db().SetBusyTimeoutMs(100);
  StartDatabase();
  Database other(DatabaseFileIn(AppDir()), Database::Use::kOperation);
  other.BeginTransaction();
  other.Exec("INSERT INTO olddata(val1) VALUES (1)");

  EXPECT_FALSE(ExecSql(db(), "INSERT INTO newdata(val1) VALUES (2)"));
  EXPECT_EQ(
      LogLines("Except"),
      std::vector<std::string>{"INSERT INTO newdata(val1) VALUES (2) 异常.\rdatabase is locked"});
  other.Close();  // rolls back
  EXPECT_TRUE(ExecSql(db(), "INSERT INTO newdata(val1) VALUES (2)"));
  EXPECT_EQ(Scalar("select count(*) from olddata"), "0");
}

}  // namespace
}  // namespace tcs
