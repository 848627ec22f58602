// The channel table as a CSV file: 通道, 名称, 下限, 上限, 温升限值, 显示, 环境; UTF-8 with a
// byte-order mark and CR LF line ends when written, with or without the mark and with either
// line end when read. Any number of channels may be 环境.
#pragma once

#include <string>

#include "channels/channel_table.h"

namespace tcs {

// The whole table as the file's text: the heading line and one line per channel.
std::string ChannelTableCsvText(const ChannelTable& table);

// Reads a file's text. The heading line names the columns (通道 is needed, the others may be
// left out, in any order; a column with an empty heading is not read); each further line sets
// one channel ("CH17" or "17"), at most once. Channels without a line get the default row: the
// file is the whole table. Blank lines are skipped. On the first bad value: false, *problem
// names its line and column, *table is left as it was.
bool ParseChannelTableCsv(const std::string& text, ChannelTable* table, ChannelProblem* problem);

// Writes the table to `path`. False with the reason in *error.
bool ExportChannelTable(const ChannelTable& table, const std::string& path, std::string* error);
// Reads `path` into *table. False with the reason in *error (the file, or the line and column of
// the first bad value), *table unchanged.
bool ImportChannelTable(const std::string& path, ChannelTable* table, std::string* error);

}  // namespace tcs
