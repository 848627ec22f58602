// The channel list's report fields and the test report's content read from the window's grids.
#pragma once

#include "archive/archive_types.h"
#include "grids/grids.h"
#include "reports/test_report.h"

namespace tcs {

// The channel list's rows 0..9 as they stand.
ReportFields ReportFieldsFrom(const ChannelList& list);
// Writes the fields into the channel list's rows 0..9 (opening a past test in the window).
void PutReportFields(const ReportFields& fields, ChannelList* list);

// The report's content as the channel list shows it, column 1: row 0 for the report number,
// rows 1 to 4 and 6 to 9 for the information, rows ChannelList::ChannelRow(k) for the
// statistics of channel k + 1; column 0's rows ChannelRow(k) for the captions. The module count is held to 0..8.
TestReportContent ReportContentFrom(const ChannelList& list, const CompanyInfo& company,
                                    int module_count);

}  // namespace tcs
