// History deletion: every row of olddata, after the user has agreed.
#pragma once

namespace tcs {

class Database;

constexpr const char* kHistoryDeleteQuestion = "您确定要清除所有的历史记录吗？清除后将不能恢复。";
constexpr const char* kHistoryDeleted = "历史记录清除成功";

// Runs "delete from olddata" on the folder's connection; false when it failed (the failure is
// in the "Except" log).
bool DeleteHistory(Database& folder);

}  // namespace tcs
