// The bench's own settings that outlive a restart (the operator, the interval, the unit under
// test, the last test set-up ...): named texts in the table bench_option, made at start-up.
#pragma once

#include <string>

namespace tcs {

class Database;

// Makes bench_option when missing. Throws DbError.
void CreateBenchOptionTable(Database& db);

// The stored text of `name`: true with it in *value, false (and *value untouched) when none is
// stored. Throws DbError.
bool LoadBenchOption(Database& db, const std::string& name, std::string* value);
// Stores `value` as `name`, replacing what was stored. Throws DbError.
void SaveBenchOption(Database& db, const std::string& name, const std::string& value);

}  // namespace tcs
