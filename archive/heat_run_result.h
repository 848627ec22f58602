// The heat-run result of a test, worked out from its stored rows in the same single pass that
// gives the report's channel sheet: per channel the last reading and the average of the last N,
// their rises over the ambient, the limit, margin and verdict; the ambient; when the test became
// stable. The memory is that of the last N readings per channel, whatever the test's length.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive/archive_schema.h"
#include "archive/archive_types.h"
#include "channels/channel_table.h"
#include "channels/heat_run.h"
#include "reports/result_sheet.h"
#include "reports/test_report.h"
#include "store/database.h"

namespace tcs {

// Fed a test's cycles in order, keeps the last N readings of each channel with the ambient of
// their cycles, and the ambient of the last N cycles that had one.
class HeatRunResultScan {
 public:
  // N below 1 counts as 1.
  HeatRunResultScan(const ChannelTable& table, int final_readings);
  void Feed(const CycleReadings& readings);
  // The channels (shown, with readings, not ambient) and the ambient part of `result`, judged
  // with the figures rounded to `places` (ResultPlaces).
  void Fill(HeatRunResultContent* result, int places) const;

 private:
  struct Entry {
    double value = 0;
    std::optional<double> ambient;  // of the reading's cycle
  };
  // The last n entries, oldest overwritten.
  template <typename T>
  struct Ring {
    std::vector<T> items;
    size_t next = 0;
    size_t count = 0;
    void Push(const T& item, size_t n);
  };
  ChannelTable table_;
  std::vector<int> ambient_channels_;
  size_t n_;
  std::vector<Ring<Entry>> channels_;
  Ring<double> ambient_;
};

// The report's sheets that come from the test's rows, read once: the channel sheet's rows (and
// its note when its figures were worked out again, see ChannelSheetRows) and, with with_result,
// the heat-run result (content->result) with the test's facts (its row; for the current test,
// test.latest with id 0, the latest test's row) and content's report number and operator. The
// rule and final readings are those the test ran with, `settings` when it has none kept. False
// with the reason when the rows cannot be read; what was filled before stays.
bool FillReportSheets(const ArchiveState& archive, Database& folder, const ArchivedTest& test,
                      const ChannelTable& table, const HeatRunSettings& settings,
                      bool with_result, TestReportContent* content, std::string* error);

}  // namespace tcs
