// The archive's column lists, shared by its statements (internal to archive/).
#pragma once

#include <string>
#include <vector>

namespace tcs {
class Database;
namespace archive_detail {

// "val1, val2, ..., val64" (prefix before each name).
std::string ValueColumns(const std::string& prefix = "");
// "sensor_type1, ..., sensor_type8".
std::string SensorTypeColumns();
// The report field columns in the order of ReportFields::Field.
std::string ReportColumns();
// Every column of archived_test but id and latest, in the order ReadTestRow expects.
std::string TestColumns();

// The columns of archived_test that later programs added (a table of an earlier program gains
// them at start-up): the unit under test, the set-up, the stability rule and the interval.
struct AddedTestColumn {
  const char* name;
  const char* type;
};
const std::vector<AddedTestColumn>& AddedTestColumns();

// newdata holds the rows of a test that has no row of its own (left by a program without the
// archive): gives it one, with what the rows say (start, channels of the first row).
void AdoptTestInNewdata(Database& db);

}  // namespace archive_detail
}  // namespace tcs
