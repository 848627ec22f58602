// The range of the stored history.
#include "history/history_range.h"

#include "store/database.h"

namespace tcs {

bool ReadHistoryBound(Database& folder, bool latest, std::string* time) {
  try {
    // Takes min or max of dtime over the whole table. The aggregate yields one row even when
    // olddata is empty, read through the alias dtime1.
    const ResultSet rs = folder.Query(std::string("select ") + (latest ? "max" : "min") +
                                      "(dtime) as dtime1 from olddata");
    *time = rs.AsString("dtime1");
    return true;
  } catch (const DbError& e) {
    LogSqlFailure(e);
    return false;
  }
}

}  // namespace tcs
