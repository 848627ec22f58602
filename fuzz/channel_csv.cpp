// Fuzzes the channel table's CSV reader: a file is either refused with a line and a reason and
// the table left as it was, or taken as a table that passes the checks and writes back to a
// file that reads as the same table.
#include <cstddef>
#include <cstdint>
#include <string>

#include "channels/channel_csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tcs::ChannelTable table;
  table.MutableRow(7).name = "before";
  const tcs::ChannelTable before = table;
  tcs::ChannelProblem problem;
  if (!tcs::ParseChannelTableCsv(text, &table, &problem)) {
    if (table != before || problem.line < 1 || problem.reason.empty()) __builtin_trap();
    return 0;
  }
  if (table.Check()) __builtin_trap();
  tcs::ChannelTable again;
  if (!tcs::ParseChannelTableCsv(tcs::ChannelTableCsvText(table), &again, &problem) ||
      again != table) {
    __builtin_trap();
  }
  return 0;
}
