// A connection of one operation: transactions, statements, table look-up and its errors.
#include <filesystem>
#include <string>
#include <vector>

#include "acquisition/program_tables.h"
#include "store/database.h"
#include "tests/core/store_fixture.h"

namespace tcs {
namespace {

using DirectTest = StoreTest;

// count(*) always yields one row, so rows[0][0] exists; a NULL cell would read "NULL".
std::string Count(Database& db, const std::string& table) {
  return db.SelectAll("SELECT count(*) FROM " + table).rows[0][0].value_or("NULL");
}

// A new connection of one operation on the folder's database file, separate from the fixture's own
// db().
Database Operation() { return Database(DatabaseFileIn(AppDir()), Database::Use::kOperation); }

TEST_F(DirectTest, OpenTransactionIsRolledBackOnCloseAndDestruction) {
  // CreateTables on the fixture's connection makes the file and its tables first, so the operation
  // connections open an existing database.
  CreateTables(db());
  {
    Database db = Operation();
    db.BeginTransaction();
    EXPECT_TRUE(db.InTransaction());
    db.Exec("INSERT INTO olddata(val1) VALUES (1)");
    // Close rolls back the open transaction, so the row is gone at the next open.
    db.Close();
    EXPECT_FALSE(db.InTransaction());
    db.Close();  // closing twice is harmless

    // Assigning a fresh connection replaces the closed one in the same variable.
    db = Operation();
    EXPECT_EQ(Count(db, "olddata"), "0");
    db.BeginTransaction();
    db.Exec("INSERT INTO olddata(val1) VALUES (1)");
  }  // destroyed with the transaction open
  // A connection destroyed in the middle of a transaction rolls it back as well.
  Database db = Operation();
  EXPECT_EQ(Count(db, "olddata"), "0");

  db.BeginTransaction();
  db.Exec("INSERT INTO olddata(val1) VALUES (1)");
  db.Exec("INSERT INTO olddata(val1) VALUES (2)");
  // Only a commit keeps rows: both appear from a new connection.
  db.Commit();
  EXPECT_FALSE(db.InTransaction());
  db.Close();
  db = Operation();
  EXPECT_EQ(Count(db, "olddata"), "2");
}

TEST_F(DirectTest, SecondBeginIsAnErrorAndKeepsTheFirstTransaction) {
  CreateTables(db());
  Database db = Operation();
  db.BeginTransaction();
  db.Exec("INSERT INTO olddata(val1) VALUES (1)");
  // The second BeginTransaction throws SQLite's message, while the first transaction keeps going,
  // so its row commits.
  EXPECT_EQ(DbErrorText([&] { db.BeginTransaction(); }),
            "cannot start a transaction within a transaction");
  EXPECT_TRUE(db.InTransaction());
  db.Commit();
  EXPECT_EQ(Count(db, "olddata"), "1");
}

TEST_F(DirectTest, FailuresCarrySqliteText) {
  CreateTables(db());
  struct Case {
    std::string sql;
    std::string error;
  };
  // Each text is SQLite's own message carried by DbError. The UNIQUE case hits the config row with
  // ID 1 that CreateTables leaves. "SELECT 1" fails because Exec expects the statement to complete
  // in one step, and a SELECT yields a row.
  const std::vector<Case> exec_cases = {
      {"CREAT TABLE x (a)", "near \"CREAT\": syntax error"},
      {"INSERT INTO nosuch VALUES (1)", "no such table: nosuch"},
      {"INSERT INTO config(ID) VALUES (1)", "UNIQUE constraint failed: config.ID"},
      {"COMMIT", "cannot commit - no transaction is active"},
      {"SELECT 1", "another row available"},  // exec wants a statement that completes
  };
  Database db = Operation();
  db.Close();  // closed for good: it does not open again by itself
  // After Close, every call fails the same way until a new connection is assigned.
  EXPECT_EQ(DbErrorText([&] { db.Exec("SELECT 1"); }), "the database is not open");
  EXPECT_EQ(DbErrorText([&] { db.TableExists("config"); }), "the database is not open");
  EXPECT_EQ(DbErrorText([&] { db.Prepare("SELECT 1"); }), "the database is not open");
  db = Operation();
  for (const Case& c : exec_cases) {
    EXPECT_EQ(DbErrorText([&] { db.Exec(c.sql); }), c.error) << c.sql;
  }
  // SelectAll raises errors in the same way as Exec.
  EXPECT_EQ(DbErrorText([&] { db.SelectAll("SELECT nosuch FROM config"); }),
            "no such column: nosuch");
  // The connection is still usable after its errors.
  EXPECT_EQ(Count(db, "config"), "1");
  // A file that cannot be opened is named.
  EXPECT_EQ(DbErrorText([&] { Database(dir_ + "no/such/folder/x.db", Database::Use::kOperation); }),
            "unable to open database file (" + dir_ + "no/such/folder/x.db)");
  // The folder's connection runs its statements one at a time; prepared statements, which
  // would run outside its lock, are for connections of one operation.
  EXPECT_EQ(DbErrorText([&] { this->db().Prepare("SELECT 1"); }),
            "prepared statements run on a connection of one operation");
}

// Names match without regard to case, and only tables count: a view or an index with a table's
// name, a prefix and a name with quotes all give false.
TEST_F(DirectTest, TableExistsIgnoresCaseAndOnlyCountsTables) {
  Database db = Operation();  // creates the file
  db.Exec("CREATE TABLE Config (a)");
  db.Exec("CREATE VIEW newdata AS SELECT a FROM Config");
  db.Exec("CREATE INDEX olddata ON Config(a)");
  EXPECT_TRUE(db.TableExists("config"));
  EXPECT_TRUE(db.TableExists("CONFIG"));
  EXPECT_FALSE(db.TableExists("newdata"));
  EXPECT_FALSE(db.TableExists("olddata"));
  EXPECT_FALSE(db.TableExists("conf"));
  // A name containing quotes matches no table.
  EXPECT_FALSE(db.TableExists("config' OR '1'='1"));
}

TEST_F(DirectTest, SelectAllGivesColumnsAndRowsWithNulls) {
  CreateTables(db());
  Database db = Operation();
  db.Exec("INSERT INTO olddata(dtime, val1, val3) VALUES ('2024-01-02 03:04:05', 1.25, -3)");
  db.Exec("INSERT INTO olddata(dtime, val2) VALUES ('2024-01-02 03:04:06', 0)");
  // SelectAll returns each value as optional text, with SQL NULL as nullopt. The integers -3 and 0
  // come back as "-3.0" and "0.0", so those columns store them as floating values.
  const DbRows rows = db.SelectAll("SELECT dtime, val1, val2, val3 FROM olddata ORDER BY ID");
  EXPECT_EQ(rows.columns, (std::vector<std::string>{"dtime", "val1", "val2", "val3"}));
  EXPECT_EQ(rows.rows, (std::vector<std::vector<DbValue>>{
                           {"2024-01-02 03:04:05", "1.25", std::nullopt, "-3.0"},
                           {"2024-01-02 03:04:06", std::nullopt, "0.0", std::nullopt}}));
  EXPECT_TRUE(db.SelectAll("SELECT * FROM newdata").rows.empty());
  // The newdata table made by CreateTables starts empty, yet its 67 column names are still
  // returned.
  EXPECT_EQ(db.SelectAll("SELECT * FROM newdata").columns.size(), 67u);
}

TEST_F(DirectTest, AReaderNeverCreatesNorWritesTheFile) {
  const std::string path = DatabaseFileIn(AppDir());
  // A reader on a missing file fails with the path in the message, and the check after it shows
  // that no file was created.
  EXPECT_EQ(DbErrorText([&] { Database(path, Database::Use::kReader); }),
            "unable to open database file (" + path + ")");
  EXPECT_FALSE(std::filesystem::exists(path));
  CreateTables(db());
  Database reader = db().OpenReader();
  // The fixture's OpenReader gives a reader on the existing file. Reading works, while writing
  // fails with SQLite's read-only message and leaves the one config row in place.
  EXPECT_EQ(reader.SelectAll("SELECT count(*) FROM config").rows[0][0], DbValue("1"));
  EXPECT_EQ(DbErrorText([&] { reader.Exec("DELETE FROM config"); }),
            "attempt to write a readonly database");
  EXPECT_EQ(Count(db(), "config"), "1");
}

}  // namespace
}  // namespace tcs
