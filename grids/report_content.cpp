// The test report's content and the report fields, read from (and written to) the channel list.
#include "grids/report_content.h"

#include <algorithm>

namespace tcs {

ReportFields ReportFieldsFrom(const ChannelList& list) {
  ReportFields f;
  // Field k is column 1, row k, for k from 0 to kCount - 1; PutReportFields writes the same cells,
  // so the two round-trip.
  for (int k = 0; k < ReportFields::kCount; ++k) f.Field(k) = list.Cell(1, k);
  return f;
}

void PutReportFields(const ReportFields& fields, ChannelList* list) {
  for (int k = 0; k < ReportFields::kCount; ++k) list->SetCell(1, k, fields.Field(k));
}

TestReportContent ReportContentFrom(const ChannelList& list, const CompanyInfo& company,
                                    int module_count) {
  TestReportContent c;
  c.company = company;
  c.report_number = list.Cell(1, 0);
  c.product_number = list.Cell(1, 1);
  c.product_model = list.Cell(1, 2);
  c.manufacturer = list.Cell(1, 3);
  c.operator_name = list.Cell(1, 4);
  // Row 5 is not read: the content takes rows 0 to 4 and 6 to 9.
  c.test_time = list.Cell(1, 6);
  c.test_device = list.Cell(1, 7);
  c.ambient_temperature = list.Cell(1, 8);
  c.ambient_humidity = list.Cell(1, 9);
  // The clamp bounds the loop to at most 64 channels; module_count 3 reads k from 0 to 23, and a
  // negative count reads none.
  c.module_count = std::clamp(module_count, 0, 8);
  for (int k = 0; k < 8 * c.module_count; ++k) {
    // statistics[k] and captions[k] are pushed together, so both hold 8 * module_count entries in
    // channel order.
    c.statistics.push_back(list.Cell(1, ChannelList::ChannelRow(k)));
    c.captions.push_back(list.Cell(0, ChannelList::ChannelRow(k)));
  }
  return c;
}

}  // namespace tcs
