// Paste of a spreadsheet column into the channel table.
#include "channels/channel_paste.h"

namespace tcs {

// Each CR, LF or CR LF ends a cell. For example, "a\r\nb\n" gives "a" and "b", while "a\n\nb"
// gives "a", "" and "b".
std::vector<std::string> SplitPastedColumn(const std::string& text) {
  std::vector<std::string> cells;
  std::string cell;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      cells.push_back(cell);
      cell.clear();
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    } else {
      cell += c;
      ++i;
    }
  }
  // Text after the last line end becomes a cell. A trailing line end adds no empty cell.
  if (!cell.empty()) cells.push_back(cell);
  return cells;
}

bool ApplyPastedColumn(const std::vector<std::string>& cells, ChannelField field,
                       int first_channel, ChannelTable* table, ChannelProblem* problem) {
  *problem = ChannelProblem{};
  // The field and the first channel are filled in before the checks, so the early refusals already
  // say where they apply.
  problem->field = field;
  problem->channel = first_channel;
  if (field != ChannelField::kName && field != ChannelField::kLow &&
      field != ChannelField::kHigh && field != ChannelField::kRiseLimit) {
    problem->reason = "只能粘贴名称、下限、上限或温升限值";
    return false;
  }
  if (first_channel < 1 || first_channel > kChannelCount) {
    problem->reason = "没有这个通道";
    return false;
  }
  // For example, when kChannelCount is 64, six cells from CH60 reach CH65 and are refused before
  // any cell is read. No cells give last_channel = first_channel - 1: nothing is changed and the
  // call returns true.
  const int last_channel = first_channel + static_cast<int>(cells.size()) - 1;
  if (last_channel > kChannelCount) {
    problem->reason = "粘贴了 " + std::to_string(cells.size()) + " 行，从 CH" +
                      std::to_string(first_channel) + " 起超出了 CH" +
                      std::to_string(kChannelCount);
    return false;
  }
  // Works on a copy, so *table stays untouched when any later cell fails.
  ChannelTable result = *table;
  for (size_t k = 0; k < cells.size(); ++k) {
    const int channel = first_channel + static_cast<int>(k);
    problem->channel = channel;
    ChannelSetting& row = result.MutableRow(channel);
    switch (field) {
      case ChannelField::kName:
        problem->reason = NameProblem(cells[k]);
        if (!problem->reason.empty()) return false;
        row.name = cells[k];
        break;
      case ChannelField::kLow:
        if (!ParseLimit(cells[k], &row.low, &problem->reason)) return false;
        break;
      case ChannelField::kRiseLimit:
        if (!ParseLimit(cells[k], &row.rise_limit, &problem->reason)) return false;
        problem->reason = RiseLimitProblem(row.rise_limit);
        if (!problem->reason.empty()) return false;
        break;
      // Only kHigh reaches this branch, because the field check above has refused every other
      // field.
      default:
        if (!ParseLimit(cells[k], &row.high, &problem->reason)) return false;
        break;
    }
    // Checked after each cell against the row's other limit. For example, pasting low 50 into a
    // row whose high is 40 fails at that row.
    if (row.low && row.high && *row.low > *row.high) {
      problem->reason = "下限 " + FormatNumber(*row.low) + " 高于上限 " + FormatNumber(*row.high);
      return false;
    }
  }
  *problem = ChannelProblem{};
  *table = result;
  return true;
}

}  // namespace tcs
