// The channel table an archived test was kept with: its names, limits, shown and ambient marks.
#pragma once

#include <string>

#include "archive/archive_types.h"
#include "channels/channel_table.h"
#include "channels/heat_run.h"

namespace tcs {

// The table kept with test `id`. A test kept without one (before channels had names) reads as
// the default table, *found false. False with the reason when it cannot be read or a kept row
// fails the table's checks.
bool LoadArchivedChannels(long long id, ChannelTable* table, bool* found, std::string* error);

// The report's second sheet of a test: its readings fed in order through a ChannelSummary under
// the table and settings, one row of texts per shown channel with readings (the test's decimals).
// False with the reason when the readings cannot be read.
bool ChannelSheetRows(const ArchivedTest& test, const ChannelTable& table,
                      const HeatRunSettings& settings, std::vector<std::vector<std::string>>* rows,
                      std::string* error);

}  // namespace tcs
