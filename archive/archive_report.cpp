// The test report's content from an archived test.
#include "archive/archive_report.h"

#include <algorithm>

namespace tcs {

TestReportContent ReportContentOf(const ArchivedTest& test,
                                  const std::vector<std::string>& statistics,
                                  const CompanyInfo& company) {
  ChannelList list;
  list.LayOut(test.module_count);
  PutReportFields(test.fields, &list);
  const int channels = std::clamp(test.ChannelCount(), 0, 64);
  for (int k = 0; k < channels && k < static_cast<int>(statistics.size()); ++k) {
    list.SetCell(1, ChannelList::ChannelRow(k), statistics[k]);
  }
  TestReportContent content = ReportContentFrom(list, company, test.module_count);
  content.places = test.decimals == 1 || test.decimals == 2 ? test.decimals : -1;
  return content;
}

}  // namespace tcs
