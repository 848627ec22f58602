// The bench's named settings in bench_option.
#include "store/bench_options.h"

#include "store/database.h"

namespace tcs {

// A second call leaves an existing table and its rows as they are.
void CreateBenchOptionTable(Database& db) {
  db.Exec("CREATE TABLE IF NOT EXISTS bench_option (name TEXT PRIMARY KEY, value TEXT NOT NULL)");
}

bool LoadBenchOption(Database& db, const std::string& name, std::string* value) {
  // Prepare throws on the folder's connection, so db must be a connection of one operation.
  Statement st = db.Prepare("SELECT value FROM bench_option WHERE name = ?");
  st.BindText(1, name);
  // No row for the name reads as nothing stored, and *value keeps what it held.
  if (!st.Step() || st.IsNull(0)) return false;
  *value = st.Text(0);
  return true;
}

void SaveBenchOption(Database& db, const std::string& name, const std::string& value) {
  // The primary key on name keeps one row per name: saving "operator" twice leaves only the second
  // value.
  Statement st = db.Prepare("INSERT OR REPLACE INTO bench_option(name, value) VALUES (?, ?)");
  st.BindText(1, name);
  st.BindText(2, value);
  st.Step();
}

}  // namespace tcs
