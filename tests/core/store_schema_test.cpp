// CreateTables: the tables and default row of a new database, a start killed half-way, a config
// that lost its row, existing tables left alone, an index that cannot be made, errors carrying
// SQLite's text and the file name, the rooms' creators run after the store's tables.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "acquisition/program_tables.h"
#include "store/database.h"
#include "tests/core/db_helpers.h"
#include "store/schema.h"
#include "tests/core/store_fixture.h"

namespace tcs {
namespace {

using Row = std::vector<DbValue>;

std::vector<std::string> ColumnNames(Database& own, const std::string& table) {
  std::vector<std::string> names;
  for (const auto& row : own.SelectAll("PRAGMA table_info(" + table + ")").rows) {
    names.push_back(row[1].value_or("") + " " + row[2].value_or(""));  // name and type
  }
  return names;
}

using SchemaTest = StoreTest;

TEST_F(SchemaTest, NewDatabaseGetsThreeTablesAndTheDefaultConfigRow) {
  CreateTables(db());
  Database own(DatabaseFileIn(AppDir()), Database::Use::kOperation);

  std::vector<std::string> data_columns = {"ID INTEGER", "dtime TimeStamp", "dtime2 TimeStamp"};
  for (int n = 1; n <= 64; ++n) data_columns.push_back("val" + std::to_string(n) + " FLOAT");
  EXPECT_EQ(ColumnNames(own, "newdata"), data_columns);
  EXPECT_EQ(ColumnNames(own, "olddata"), data_columns);
  EXPECT_EQ(ColumnNames(own, "config"),
            (std::vector<std::string>{"ID INTEGER", "modecnt INTEGER", "pointcnt INTEGER",
                                      "mode1type varchar (5)", "mode2type varchar (5)",
                                      "mode3type varchar (5)", "mode4type varchar (5)",
                                      "mode5type varchar (5)", "mode6type varchar (5)",
                                      "mode7type varchar (5)", "mode8type varchar (5)"}));

  const DbRows config = own.SelectAll("SELECT * FROM config");
  ASSERT_EQ(config.rows.size(), 1u);
  EXPECT_EQ(config.rows[0], (Row{"1", "1", "1", "J", "K", "K", "K", "K", "K", "K", "K"}));
  // The default row's letters are texts, not identifiers or numbers.
  EXPECT_EQ(own.SelectAll("SELECT typeof(mode1type) FROM config").rows[0][0], DbValue("text"));
  EXPECT_FALSE(own.InTransaction());
}

TEST_F(SchemaTest, SecondStartChangesNothing) {
  CreateTables(db());
  {
    Database own(DatabaseFileIn(AppDir()), Database::Use::kOperation);
    own.Exec("UPDATE config SET modecnt = 3, mode1type = 'T'");
    own.Exec("INSERT INTO newdata(val1) VALUES (1.5)");
  }
  const auto schema_version = [this] {
    Database own(DatabaseFileIn(AppDir()), Database::Use::kOperation);
    return own.SelectAll("PRAGMA schema_version").rows[0][0];
  };
  const DbValue before = schema_version();

  CreateTables(db());

  EXPECT_EQ(schema_version(), before);  // no CREATE ran
  Database own(DatabaseFileIn(AppDir()), Database::Use::kOperation);
  const DbRows config = own.SelectAll("SELECT modecnt, mode1type FROM config");
  EXPECT_EQ(config.rows, (std::vector<Row>{{"3", "T"}}));  // no INSERT ran
  EXPECT_EQ(own.SelectAll("SELECT count(*) FROM newdata").rows[0][0], DbValue("1"));
}

TEST_F(SchemaTest, StartKilledAtAnyMomentNeverLeavesConfigWithoutItsRow) {
  // Each round a first start in a new folder, killed after a delay that moves across the
  // creation of the tables (and a little past it); then the next start. The delays are spread
  // over what one whole start takes on this machine.
  const auto begin = std::chrono::steady_clock::now();
  SetAppDir(dir_ + "whole/");
  std::filesystem::create_directories(dir_ + "whole/");
  CreateTables(Database(DatabaseFileIn(AppDir())));
  const long long whole_us = std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now() - begin)
                                 .count();
  constexpr int kRounds = 40;
  const long long step_us = whole_us * 5 / 4 / kRounds + 1;
  std::mt19937 random(20240305);
  int killed_half_way = 0;
  for (int round = 0; round < kRounds; ++round) {
    const std::string folder = dir_ + "start" + std::to_string(round) + "/";
    std::filesystem::create_directories(folder);
    SetAppDir(folder);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        CreateTables(Database(DatabaseFileIn(AppDir())));
      } catch (...) {
        _exit(1);
      }
      _exit(0);
    }
    usleep(static_cast<useconds_t>(round * step_us + random() % step_us));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0) << round;
    }

    {
      Database own(DatabaseFileIn(AppDir()), Database::Use::kOperation);
      const bool tables = own.TableExists("config") && own.TableExists("olddata");
      if (WIFSIGNALED(status) && !tables) ++killed_half_way;
      if (own.TableExists("config")) {
        EXPECT_EQ(own.SelectAll("SELECT count(*) FROM config").rows[0][0], DbValue("1")) << round;
      }
    }
    CreateTables(Database(DatabaseFileIn(AppDir())));  // the next start completes what is missing
    Database own(DatabaseFileIn(AppDir()), Database::Use::kOperation);
    EXPECT_EQ(own.SelectAll("SELECT modecnt, mode1type FROM config").rows,
              (std::vector<Row>{{"1", "J"}}))
        << round;
    EXPECT_TRUE(own.TableExists("newdata") && own.TableExists("olddata")) << round;
  }
  SetAppDir(dir_);
  std::printf("starts killed before the tables were complete: %d of %d\n", killed_half_way,
              kRounds);
}

TEST_F(SchemaTest, ConfigWithoutARowGetsTheDefaultRowWithOneLogLine) {
  CreateTables(db());
  {
    Database own(DatabaseFileIn(AppDir()), Database::Use::kOperation);
    own.Exec("DELETE FROM config");
  }
  CreateTables(db());
  Database own(DatabaseFileIn(AppDir()), Database::Use::kOperation);
  EXPECT_EQ(own.SelectAll("SELECT * FROM config").rows,
            (std::vector<Row>{{"1", "1", "1", "J", "K", "K", "K", "K", "K", "K", "K"}}));
  EXPECT_EQ(LogLines("log"),
            std::vector<std::string>{"config 表没有记录,已写入默认记录(1个模块,1位小数)"});
  EXPECT_TRUE(LogLines("Except").empty());
  CreateTables(db());  // the row is there now: nothing more
  EXPECT_EQ(LogLines("log").size(), 1u);
  EXPECT_EQ(own.SelectAll("SELECT count(*) FROM config").rows[0][0], DbValue("1"));
}

TEST_F(SchemaTest, OlddataWithoutDtimeStartsWithoutTheIndexAndSaysSoOnce) {
  {
    Database own(DatabaseFileIn(AppDir()), Database::Use::kOperation);
    own.Exec("CREATE TABLE olddata (ID INTEGER PRIMARY KEY, t TEXT, val1 FLOAT)");
  }
  StartDatabase();
  const std::vector<std::string> except = LogLines("Except");
  ASSERT_EQ(except.size(), 1u);
  EXPECT_NE(except[0].find("no such column: dtime"), std::string::npos) << except[0];
  EXPECT_EQ(Scalar("SELECT count(*) FROM config"), "1");
  EXPECT_EQ(Scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND "
                   "lower(tbl_name) = 'olddata'"),
            "0");
}

TEST_F(SchemaTest, ExistingTablesMatchIgnoringCaseAndAreNotAltered) {
  {
    Database own(DatabaseFileIn(AppDir()), Database::Use::kOperation);
    own.Exec("CREATE TABLE CONFIG (modecnt INTEGER)");  // present but empty
    own.Exec("CREATE TABLE NewData (ID INTEGER PRIMARY KEY, val1 FLOAT)");
  }
  CreateTables(db());

  Database own(DatabaseFileIn(AppDir()), Database::Use::kOperation);
  // A config of other columns cannot take the default row: it stays empty, and the log says
  // why.
  EXPECT_EQ(own.SelectAll("SELECT count(*) FROM config").rows[0][0], DbValue("0"));
  // Its line is the only one about config; the archive, which cannot copy a newdata of other
  // columns, says so in a line of its own.
  std::vector<std::string> config_lines;
  for (const std::string& line : LogLines("Except")) {
    if (line.find("dtime2") == std::string::npos) config_lines.push_back(line);
  }
  ASSERT_EQ(config_lines.size(), 1u);
  EXPECT_NE(config_lines[0].find("no column named pointcnt"), std::string::npos)
      << config_lines[0];
  EXPECT_EQ(ColumnNames(own, "config"), std::vector<std::string>{"modecnt INTEGER"});
  EXPECT_EQ(ColumnNames(own, "newdata").size(), 2u);
  EXPECT_EQ(ColumnNames(own, "olddata").size(), 67u);
  const DbRows tables = own.SelectAll(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND lower(name) IN "
      "('config', 'newdata', 'olddata')");
  EXPECT_EQ(tables.rows.size(), 3u);  // no second table of another case
}

TEST_F(SchemaTest, InsertNamingEightChannelsLeavesTheRestNullAndStampsTheRow) {
  StartDatabase();
  std::string sql = "INSERT INTO newdata(dtime2";
  for (int n = 1; n <= 8; ++n) sql += ",val" + std::to_string(n);
  sql += ") VALUES ('2024-03-05 09:00:00',1,2,3,4,5,6,7,8.25)";
  ASSERT_TRUE(ExecSql(db(), sql));

  ResultSet rs;
  ASSERT_TRUE(OpenQuery(db(), "SELECT * FROM newdata", rs));
  ASSERT_EQ(rs.RowCount(), 1u);
  EXPECT_EQ(rs.AsString("dtime2"), "2024-03-05 09:00:00");
  EXPECT_EQ(rs.AsDouble("val8"), 8.25);
  EXPECT_EQ(rs.AsString("val1"), "1.0");  // a FLOAT column keeps a whole number as REAL
  for (int n = 9; n <= 64; ++n) EXPECT_TRUE(rs.IsNull("val" + std::to_string(n))) << n;
  // dtime is the moment of insertion, as local time text.
  EXPECT_EQ(rs.AsString("dtime"), Scalar("SELECT datetime(dtime) FROM newdata"));
  const long long age = std::stoll(Scalar(
      "SELECT abs(strftime('%s', dtime) - strftime('%s', 'now', 'localtime')) FROM newdata"));
  EXPECT_LE(age, 5);
}

TEST_F(SchemaTest, FileThatCannotBeCreatedGivesAClearError) {
  // A folder below a plain file cannot exist, whoever runs the test.
  std::ofstream(dir_ + "plain") << "x";
  SetAppDir(dir_ + "plain/sub");
  const std::string what = DbErrorText([this] { CreateTables(db()); });
  EXPECT_NE(what.find("unable to open database file"), std::string::npos) << what;
  EXPECT_NE(what.find(dir_ + "plain/sub/ZEB_DATA.db"), std::string::npos) << what;
  EXPECT_THROW(db().Connect(), DbError);
}

TEST_F(SchemaTest, FailingCreateNamesTheFileAndSqliteText) {
  {
    Database own(DatabaseFileIn(AppDir()), Database::Use::kOperation);
    own.Exec("CREATE TABLE t (a)");
    own.Exec("CREATE VIEW newdata AS SELECT a FROM t");  // not a table, but takes the name
  }
  const std::string what = DbErrorText([this] { CreateTables(db()); });
  EXPECT_NE(what.find("newdata already exists"), std::string::npos) << what;
  EXPECT_NE(what.find(DatabaseFileIn(AppDir())), std::string::npos) << what;
  // config was created before the failure and is complete; the file is not left locked.
  Database own(DatabaseFileIn(AppDir()), Database::Use::kOperation);
  EXPECT_EQ(own.SelectAll("SELECT count(*) FROM config").rows[0][0], DbValue("1"));
  EXPECT_FALSE(own.TableExists("olddata"));
}

// The store knows no room's tables: each room's creator runs once, in the order listed, on a file
// that has the store's tables and its vacuum mode already; a creator's failure stops the start
// and names the file.
TEST_F(SchemaTest, RoomsCreateTheirTablesAfterTheStoresInTheOrderListed) {
  std::vector<std::string> seen;
  const auto room = [&seen](const std::string& name) -> TableCreator {
    return [&seen, name](Database& db) {
      seen.push_back(name + (db.TableExists("config") && db.TableExists("olddata") ? "+" : "-") +
                     db.SelectAll("PRAGMA auto_vacuum").rows[0][0].value_or(""));
      db.Exec("CREATE TABLE IF NOT EXISTS " + name + " (a)");
    };
  };
  CreateTables(db(), {room("first"), room("second")});
  EXPECT_EQ(seen, (std::vector<std::string>{"first+2", "second+2"}));
  {
    Database own(DatabaseFileIn(AppDir()), Database::Use::kOperation);
    EXPECT_TRUE(own.TableExists("first") && own.TableExists("second"));
    EXPECT_FALSE(own.TableExists("channel_setting") || own.TableExists("archived_test"));
  }

  const std::string what = DbErrorText([this] {
    CreateTables(db(), {[](Database& room) { room.Exec("CREATE TABLE config (a)"); }});
  });
  EXPECT_NE(what.find("config already exists"), std::string::npos) << what;
  EXPECT_NE(what.find(DatabaseFileIn(AppDir())), std::string::npos) << what;
}

TEST_F(SchemaTest, NonDatabaseFileIsAnError) {
  std::ofstream(DatabaseFileIn(AppDir())) << std::string(4096, 'x');
  EXPECT_THROW(CreateTables(db()), DbError);
}

}  // namespace
}  // namespace tcs
