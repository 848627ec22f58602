// The bench's test set-ups in the database.
#include "setups/setup_store.h"

#include "channels/channel_csv.h"
#include "store/database.h"

namespace tcs {

namespace {

// The column order is shared by every SELECT and by the INSERT, so it fixes the indexes SetupOfRow
// reads (0 to 12) and the bind positions SaveSetup uses (1 to 13). A new column has to go in at
// the same place in all three.
const char kSetupColumns[] =
    "name, unit_model, interval_ms, window_minutes, threshold_k_per_h, final_readings, "
    "operator_name, test_device, company_name, company_address, company_telephone, "
    "company_website, channels";

// The set-up of the statement's row (columns as kSetupColumns); false with the reason when a
// value is not one a set-up can hold.
bool SetupOfRow(const Statement& st, TestSetup* setup, std::string* error) {
  // The row is built in a local, so *setup is written only after the row has passed every check
  // and stays unchanged when it is refused.
  TestSetup s;
  s.name = st.Text(0);
  s.unit_model = st.Text(1);
  s.interval_ms = static_cast<int>(st.Int(2));
  s.heat_run.window_minutes = static_cast<int>(st.Int(3));
  s.heat_run.threshold_k_per_h = st.Double(4);
  s.heat_run.final_readings = static_cast<int>(st.Int(5));
  s.operator_name = st.Text(6);
  s.test_device = st.Text(7);
  // The company lines sit at columns 8 onward; with the four company columns of kSetupColumns, the
  // channel table is column 12.
  for (int k = 0; k < CompanyInfo::kLines; ++k) s.company.lines[k] = st.Text(8 + k);
  ChannelProblem channel_problem;
  std::string problem;
  // The stored channel text is parsed first, and only a table that parses goes on to SetupProblem,
  // so a damaged row reports the first reason found.
  if (!ParseChannelTableCsv(st.Text(12), &s.channels, &channel_problem)) {
    problem = "通道表" + channel_problem.Text();
  } else {
    problem = SetupProblem(s);
  }
  if (!problem.empty()) {
    *error = "试验方案“" + s.name + "”已损坏：" + problem;
    return false;
  }
  *setup = s;
  return true;
}

}  // namespace

void CreateSetupTable(Database& db) {
  db.Exec(
      "CREATE TABLE IF NOT EXISTS test_setup (name TEXT PRIMARY KEY, unit_model TEXT NOT NULL "
      "DEFAULT '', interval_ms INTEGER NOT NULL, window_minutes INTEGER NOT NULL, "
      "threshold_k_per_h REAL NOT NULL, final_readings INTEGER NOT NULL, operator_name TEXT NOT "
      "NULL DEFAULT '', test_device TEXT NOT NULL DEFAULT '', company_name TEXT NOT NULL DEFAULT "
      "'', company_address TEXT NOT NULL DEFAULT '', company_telephone TEXT NOT NULL DEFAULT '', "
      "company_website TEXT NOT NULL DEFAULT '', channels TEXT NOT NULL)");
}

// A damaged row does not stop the walk. Example: rows A (good), B (damaged) and C (damaged) give
// *setups = {A}, *error naming B, and false.
bool ListSetups(Database& folder, std::vector<TestSetup>* setups, std::string* error) {
  std::vector<TestSetup> list;
  std::string damaged;
  try {
    Database db = folder.OpenOperation();
    Statement st =
        db.Prepare(std::string("SELECT ") + kSetupColumns + " FROM test_setup ORDER BY name");
    while (st.Step()) {
      TestSetup setup;
      std::string problem;
      if (SetupOfRow(st, &setup, &problem)) {
        list.push_back(std::move(setup));
      } else if (damaged.empty()) {
        damaged = problem;
      }
    }
  } catch (const DbError& e) {
    // On a database error the rows gathered so far are dropped, and *setups is emptied rather than
    // left as it was.
    setups->clear();
    *error = std::string("读不出试验方案：") + e.what();
    return false;
  }
  *setups = std::move(list);
  if (!damaged.empty()) {
    *error = damaged;
    return false;
  }
  return true;
}

// Only the name column is read, so a row whose other values are damaged is still listed.
bool ListSetupNames(Database& folder, std::vector<std::string>* names, std::string* error) {
  std::vector<std::string> list;
  try {
    Database db = folder.OpenOperation();
    Statement st = db.Prepare("SELECT name FROM test_setup ORDER BY name");
    while (st.Step()) list.push_back(st.Text(0));
  } catch (const DbError& e) {
    *error = std::string("读不出试验方案：") + e.what();
    return false;
  }
  *names = std::move(list);
  return true;
}

bool LoadSetup(Database& folder, const std::string& name, TestSetup* setup, bool* found,
               std::string* error) {
  *found = false;
  try {
    Database db = folder.OpenOperation();
    Statement st =
        db.Prepare(std::string("SELECT ") + kSetupColumns + " FROM test_setup WHERE name = ?");
    st.BindText(1, name);
    // No row means no set-up of that name, and *found stays false; that is how a caller tells a
    // missing set-up from a damaged or unreadable one.
    if (!st.Step()) {
      *error = "没有名为“" + name + "”的试验方案";
      return false;
    }
    *found = true;
    // *found is already true here, so a refused row returns false with *found true and the damage
    // reason in *error.
    return SetupOfRow(st, setup, error);
  } catch (const DbError& e) {
    *error = std::string("读不出试验方案：") + e.what();
    return false;
  }
}

bool SaveSetup(Database& folder, const TestSetup& setup, SetupSave how, std::string* error) {
  // The set-up is checked before the database is opened, so an invalid set-up never starts a
  // transaction.
  const std::string problem = SetupProblem(setup);
  if (!problem.empty()) {
    *error = problem;
    return false;
  }
  try {
    Database db = folder.OpenOperation();
    // The name check for kNew and the insert run in one transaction, so no other save can take the
    // name between them.
    db.BeginTransaction();
    if (how == SetupSave::kNew) {
      Statement taken = db.Prepare("SELECT 1 FROM test_setup WHERE name = ?");
      taken.BindText(1, setup.name);
      if (taken.Step()) {
        *error = "本机已有名为“" + setup.name + "”的试验方案，没有改变它";
        return false;  // the transaction ends with the connection, nothing written
      }
    }
    // Because name is the primary key, INSERT OR REPLACE overwrites the row of that name for
    // kReplace or adds a new one.
    Statement st = db.Prepare(std::string("INSERT OR REPLACE INTO test_setup(") + kSetupColumns +
                              ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    st.BindText(1, setup.name);
    st.BindText(2, setup.unit_model);
    st.BindInt(3, setup.interval_ms);
    st.BindInt(4, setup.heat_run.window_minutes);
    st.BindDouble(5, setup.heat_run.threshold_k_per_h);
    st.BindInt(6, setup.heat_run.final_readings);
    st.BindText(7, setup.operator_name);
    st.BindText(8, setup.test_device);
    for (int k = 0; k < CompanyInfo::kLines; ++k) st.BindText(9 + k, setup.company.lines[k]);
    // The channel table is stored as the channel CSV text, which SetupOfRow reads back with
    // ParseChannelTableCsv.
    st.BindText(13, ChannelTableCsvText(setup.channels));
    st.Step();
    // The insert statement is replaced by an empty one, so it is released before Commit runs.
    st = Statement();
    db.Commit();
  } catch (const DbError& e) {
    *error = std::string("试验方案没有保存：") + e.what();
    return false;
  }
  return true;
}

bool DeleteSetup(Database& folder, const std::string& name, std::string* error) {
  try {
    Database db = folder.OpenOperation();
    db.BeginTransaction();
    Statement st = db.Prepare("DELETE FROM test_setup WHERE name = ?");
    st.BindText(1, name);
    st.Step();
    st = Statement();
    // changes() counts the rows the DELETE removed on this connection. A missing result, a null or
    // "0" means no set-up had that name, and the transaction is returned from without Commit.
    const DbRows changed = db.SelectAll("SELECT changes()");
    if (changed.rows.empty() || !changed.rows[0][0] || *changed.rows[0][0] == "0") {
      *error = "没有名为“" + name + "”的试验方案";
      return false;
    }
    db.Commit();
  } catch (const DbError& e) {
    *error = std::string("试验方案没有删除：") + e.what();
    return false;
  }
  return true;
}

}  // namespace tcs
