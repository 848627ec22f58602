// The test report of an archived test: what the report writer shows, taken from the test's
// kept report fields and its statistics instead of the channel list.
#pragma once

#include <string>
#include <vector>

#include "archive/archive_types.h"
#include "reports/test_report.h"

namespace tcs {

// The test's kept report fields, its module count (held to 0..8), the statistics ("max,min,ave"
// per channel, from TestStatistics; empty past the texts given) and "CH" + n captions, as the
// window's channel list shows an opened test. The report is then
// WriteTestReport(app_dir, Now(), content, picture_path) with the test's chart picture.
TestReportContent ReportContentOf(const ArchivedTest& test,
                                  const std::vector<std::string>& statistics,
                                  const CompanyInfo& company);

}  // namespace tcs
