// History deletion on the folder's connection.
#include "history/history_delete.h"

#include "store/database.h"

namespace tcs {

bool DeleteHistory(Database& folder) {
  try {
    folder.Exec("delete from olddata");
    return true;
  } catch (const DbError& e) {
    LogSqlFailure(e);
    return false;
  }
}

}  // namespace tcs
