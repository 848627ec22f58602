// Paste of a spreadsheet column (names, limits or rise limits, one per line) into the channel
// table, downward from a start row.
#pragma once

#include <string>
#include <vector>

#include "channels/channel_table.h"

namespace tcs {

// The cells of a copied column: lines split at CR LF, LF or CR; one line end after the last
// cell is not an empty cell. A line holding a tab (several columns copied) is kept whole and
// refused by the checks of the field.
std::vector<std::string> SplitPastedColumn(const std::string& text);

// Puts the cells into `field` (名称, 下限, 上限 or 温升限值) of channels first_channel,
// first_channel + 1, ... with the same checks as everywhere (names, numbers, low not above high,
// no rise limit below 0). False with the first problem (its channel and field) and *table
// unchanged when a cell is bad, when the cells run past CH64, or when the field cannot be pasted.
bool ApplyPastedColumn(const std::vector<std::string>& cells, ChannelField field,
                       int first_channel, ChannelTable* table, ChannelProblem* problem);

}  // namespace tcs
