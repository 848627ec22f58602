// Prepared statements of a connection of one operation: reuse with new bindings, rows one at a time, and
// the errors a caller must see.
#include <string>

#include "acquisition/program_tables.h"
#include "store/database.h"
#include "tests/core/store_fixture.h"

namespace tcs {
namespace {

using StatementTest = StoreTest;

// Three inserts go through one prepared statement with new bindings on each pass, then one select
// reads them back a row per Step.
TEST_F(StatementTest, OneStatementReusedForManyRowsThenReadBackRowByRow) {
  CreateTables(db());
  Database own(DatabaseFileIn(AppDir()), Database::Use::kOperation);
  own.BeginTransaction();
  Statement insert = own.Prepare("insert into olddata(dtime,val1,val2,dtime2) values (?1,?2,?3,?4)");
  for (int i = 0; i < 3; ++i) {
    // Reset comes before the bindings on every pass, the first included, so the statement can run
    // again after the previous Step.
    insert.Reset();
    insert.BindText(1, "2023-05-06 10:20:3" + std::to_string(i));
    insert.BindText(2, "23.50");  // a reading text goes in as the number it spells
    // Only the second row (i == 1) gets a null val2; the reads below find it where rows == 2.
    if (i == 1) {
      insert.BindNull(3);
    } else {
      insert.BindText(3, "-1.5");
    }
    insert.BindText(4, "2024-01-01 00:00:00");
    // An insert yields no row, so Step returns false.
    EXPECT_FALSE(insert.Step());
  }
  own.Commit();

  // A trailing semicolon and spaces are accepted here, unlike the second statement refused in the
  // next test.
  Statement select = own.Prepare("select id, dtime, val1, val2 from olddata order by id;  ");
  ASSERT_EQ(select.ColumnCount(), 4);
  EXPECT_EQ(select.ColumnName(1), "dtime");
  int rows = 0;
  while (select.Step()) {
    ++rows;
    EXPECT_EQ(select.Int(0), rows);
    EXPECT_EQ(select.Text(1), "2023-05-06 10:20:3" + std::to_string(rows - 1));
    // Bound as "23.50" but read back as "23.5", the text of the stored number.
    EXPECT_EQ(select.Text(2), "23.5");
    EXPECT_EQ(select.IsNull(3), rows == 2);
    // The null reading equals a default DbValue; the others compare as their text.
    EXPECT_EQ(select.Value(3), rows == 2 ? DbValue() : DbValue("-1.5"));
  }
  EXPECT_EQ(rows, 3);
}

TEST_F(StatementTest, ErrorsCarrySqliteTextAndNothingRunsPastTheFirstStatement) {
  CreateTables(db());
  Database own(DatabaseFileIn(AppDir()), Database::Use::kOperation);
  own.Close();
  EXPECT_EQ(DbErrorText([&] { own.Prepare("select 1"); }), "the database is not open");
  own = Database(DatabaseFileIn(AppDir()), Database::Use::kOperation);
  EXPECT_EQ(DbErrorText([&] { own.Prepare("select nosuch from olddata"); }),
            "no such column: nosuch");
  // A second statement after the first is refused at Prepare, so the delete never runs; only part
  // of the message is checked.
  EXPECT_NE(DbErrorText([&] { own.Prepare("select 1; delete from olddata"); })
                .find("text after the statement"),
            std::string::npos);
  EXPECT_EQ(DbErrorText([&] { own.Prepare("  "); }), "no statement to prepare");

  own.Exec("create table u(a integer primary key)");
  Statement insert = own.Prepare("insert into u(a) values (?1)");
  insert.BindInt(1, 7);
  EXPECT_FALSE(insert.Step());
  // After Reset the binding of 7 stays, so this Step repeats the key and fails the UNIQUE
  // constraint.
  insert.Reset();
  EXPECT_NE(DbErrorText([&] { insert.Step(); }).find("UNIQUE constraint failed"),
            std::string::npos);
  insert.Reset();
  insert.BindInt(1, 8);  // usable again after a failed step
  EXPECT_FALSE(insert.Step());
  // Keys 7 and 8 make two rows; the count comes back as the text "2".
  EXPECT_EQ(own.SelectAll("select count(*) from u").rows[0][0], DbValue("2"));
  // The failed step names its statement.
  insert.Reset();
  // Key 8 is still bound, so this Step has to throw.
  try {
    insert.Step();
    ADD_FAILURE() << "a second row with key 8";
  } catch (const DbError& e) {
    EXPECT_EQ(e.Sql(), "insert into u(a) values (?1)");
    EXPECT_FALSE(e.Locked());
  }
}

}  // namespace
}  // namespace tcs
