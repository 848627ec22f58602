// The archive's column lists, shared by its statements (internal to archive/).
#pragma once

#include <string>

namespace tcs {
namespace archive_detail {

// "val1, val2, ..., val64" (prefix before each name).
std::string ValueColumns(const std::string& prefix = "");
// "sensor_type1, ..., sensor_type8".
std::string SensorTypeColumns();
// The report field columns in the order of ReportFields::Field.
std::string ReportColumns();
// Every column of archived_test but id and latest, in the order ReadTestRow expects.
std::string TestColumns();

}  // namespace archive_detail
}  // namespace tcs
