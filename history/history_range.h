// The range of the stored history: its earliest and latest record time.
#pragma once

#include <string>

namespace tcs {

class Database;

// The earliest (latest false) or latest record time of olddata, "yyyy-mm-dd hh:mm:ss" as
// stored; empty when the history holds no row. False when the statement failed (logged).
bool ReadHistoryBound(Database& folder, bool latest, std::string* time);

}  // namespace tcs
