// The test report of an archived test: what the report writer shows, taken from the test's
// kept report fields and its statistics instead of the channel list.
#pragma once

#include <string>
#include <vector>

#include "archive/archive_types.h"
#include "reports/test_report.h"

namespace tcs {

// As ReportContentFrom reads the channel list: the fields, the module count and the
// statistics ("max,min,ave" per channel, from TestStatistics). The report is then
// WriteTestReport(app_dir, Now(), content, picture_path) with the test's chart picture.
TestReportContent ReportContentOf(const ArchivedTest& test,
                                  const std::vector<std::string>& statistics,
                                  const CompanyInfo& company);

}  // namespace tcs
