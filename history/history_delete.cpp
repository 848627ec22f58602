// History deletion on the shared connection.
#include "history/history_delete.h"

#include "store/database.h"

namespace tcs {

bool DeleteHistory() { return ExecSql("delete from olddata"); }

}  // namespace tcs
