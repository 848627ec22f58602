// The test report's content from an archived test.
#include "archive/archive_report.h"

#include <algorithm>

namespace tcs {

// The content is rebuilt only from the kept test and the given texts.
TestReportContent ReportContentOf(const ArchivedTest& test,
                                  const std::vector<std::string>& statistics,
                                  const CompanyInfo& company) {
  TestReportContent content;
  content.company = company;
  const ReportFields& f = test.fields;
  content.report_number = f.report_number;
  content.product_number = f.product_number;
  content.product_model = f.product_model;
  content.manufacturer = f.manufacturer;
  content.operator_name = f.operator_name;
  content.test_time = f.test_time;
  content.test_device = f.test_device;
  content.ambient_temperature = f.ambient_temperature;
  content.ambient_humidity = f.ambient_humidity;
  content.module_count = std::clamp(test.module_count, 0, 8);
  // Eight captions and statistics per module. Module count 3 with 20 texts gives 24 entries,
  // CH1..CH24, the last 4 statistics "".
  for (int k = 0; k < 8 * content.module_count; ++k) {
    content.statistics.push_back(k < static_cast<int>(statistics.size()) ? statistics[k] : "");
    content.captions.push_back("CH" + std::to_string(k + 1));
  }
  // Any decimals other than 1 or 2 become -1.
  content.places = test.decimals == 1 || test.decimals == 2 ? test.decimals : -1;
  return content;
}

}  // namespace tcs
