// The channel table as a CSV file.
#include "channels/channel_csv.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "support/csv_writer.h"
#include "support/errno_text.h"
#include "support/format.h"
#include "support/printable.h"
#include "support/small_file.h"
#include "support/trim.h"

namespace tcs {

namespace {

// Cap handed to ReadSmallFile, so a large unrelated file is refused before it is parsed.
constexpr size_t kMaxFileBytes = 1 << 20;  // a table is a few kilobytes
// A value of the file quoted in a message: printable characters only, long ones cut.
constexpr size_t kQuotedCsvChars = 32;
// The columns in the order the file is written; a file of an earlier program has no 温升限值.
const ChannelField kCsvFields[] = {ChannelField::kChannel,   ChannelField::kName,
                                   ChannelField::kLow,       ChannelField::kHigh,
                                   ChannelField::kRiseLimit, ChannelField::kShown,
                                   ChannelField::kAmbient};

// One CSV record, keeping its starting line so that problems can name where it begins.
struct Record {
  int line = 0;  // line of the file where the record begins
  std::vector<std::string> fields;
};

// Splits the text into records, each with the line it begins on. Line ends are CR LF, LF or CR;
// a quoted field may hold any of them. False with *problem set for an unclosed quote.
bool SplitRecords(const std::string& text, std::vector<Record>* records, ChannelProblem* problem) {
  // A leading three-byte kUtf8Bom, such as ChannelTableCsvText writes, is skipped.
  size_t i = text.compare(0, 3, kUtf8Bom) == 0 ? 3 : 0;
  int line = 1;
  Record record{line, {}};
  std::string field;
  // any marks that the record has content even when every field is empty, so a line of just "," or
  // "" is a record while a blank line is not.
  bool any = false;
  // line has already moved past the line end here, so the next record starts on the following
  // line.
  const auto end_record = [&] {
    record.fields.push_back(field);
    records->push_back(record);
    field.clear();
    record = Record{line, {}};
    any = false;
  };
  while (i < text.size()) {
    const char c = text[i];
    // A quote opens a quoted field only at the start of a field; elsewhere it is an ordinary
    // character. Text after a closing quote is appended, so "ab"cd reads as abcd.
    if (c == '"' && field.empty()) {
      const int quote_line = line;
      ++i;
      bool closed = false;
      while (i < text.size()) {
        const char q = text[i];
        if (q == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        // Line ends inside quotes still advance the line count: CR LF counts once at its LF, and a
        // lone CR counts by itself.
        if (q == '\n' || (q == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
        field += q;
        ++i;
      }
      if (!closed) {
        problem->line = quote_line;
        // The column is 1-based: the fields already closed in this record, plus one.
        problem->heading = "第 " + std::to_string(record.fields.size() + 1) + " 列";
        problem->reason = "引号没有闭合";
        return false;
      }
      any = true;
      continue;
    }
    if (c == ',') {
      record.fields.push_back(field);
      field.clear();
      any = true;
      ++i;
    } else if (c == '\r' || c == '\n') {
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      ++line;
      // A blank line adds no record, but the next record's starting line still moves on.
      if (any || !field.empty()) {
        end_record();
      } else {
        record = Record{line, {}};  // a blank line
      }
    } else {
      field += c;
      any = true;
      ++i;
    }
  }
  // Closes a last record that has no line end after it.
  if (any || !field.empty()) end_record();
  return true;
}

bool ParseChannelNumber(const std::string& text, int* channel) {
  std::string t = TrimBlanks(text);
  // The prefix is removed only when something follows it, so "CH07" gives "07" and then 7, while
  // "CH" alone fails.
  if (t.size() > 2 && (t[0] == 'C' || t[0] == 'c') && (t[1] == 'H' || t[1] == 'h')) t.erase(0, 2);
  long long n = 0;
  // The digit check rejects signs and blanks before ParseInt runs. The range is 1 to
  // kChannelCount.
  if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || !ParseInt(t, &n) ||
      n < 1 || n > kChannelCount) {
    return false;
  }
  *channel = static_cast<int>(n);
  return true;
}

// "是"/"1" and "否"/"0"; an empty text is `empty_value`.
bool ParseYesNo(const std::string& text, bool empty_value, bool* value) {
  const std::string t = TrimBlanks(text);
  if (t.empty()) {
    *value = empty_value;
  } else if (t == "是" || t == "1") {
    *value = true;
  } else if (t == "否" || t == "0") {
    *value = false;
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Writes the BOM, a heading line in kCsvFields order, then rows CH1..kChannelCount with CR LF line
// ends. Every field is passed through CsvWriter::Quote, so the parser reads the text back to the
// same table.
std::string ChannelTableCsvText(const ChannelTable& table) {
  std::string text = kUtf8Bom;
  const auto row = [&text](const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) text += ',';
      text += CsvWriter::Quote(fields[i]);
    }
    text += "\r\n";
  };
  std::vector<std::string> headings;
  for (ChannelField f : kCsvFields) headings.push_back(ChannelFieldHeading(f));
  row(headings);
  for (int c = 1; c <= kChannelCount; ++c) {
    const ChannelSetting& s = table.Row(c);
    row({"CH" + std::to_string(c), s.name, FormatLimit(s.low), FormatLimit(s.high),
         FormatLimit(s.rise_limit), s.shown ? "是" : "否", s.ambient ? "是" : "否"});
  }
  return text;
}

// *table is written only on success, and *problem is cleared both on entry and on success.
bool ParseChannelTableCsv(const std::string& text, ChannelTable* table, ChannelProblem* problem) {
  *problem = ChannelProblem{};
  std::vector<Record> records;
  if (!SplitRecords(text, &records, problem)) return false;
  if (records.empty()) {
    problem->line = 1;
    problem->field = ChannelField::kChannel;
    problem->reason = "文件是空的，没有列标题";
    return false;
  }

  // The heading line: which field each column holds.
  const Record& head = records.front();
  // An empty heading (a spreadsheet's trailing empty column) is a column whose values are not
  // read.
  std::vector<std::optional<ChannelField>> columns;
  // Headings may come in any order. A duplicate or unknown heading fails. Columns left out keep
  // the ChannelSetting defaults; only the channel column is required.
  for (const std::string& raw : head.fields) {
    const std::string heading = TrimBlanks(raw);
    if (heading.empty()) {
      columns.push_back(std::nullopt);
      continue;
    }
    bool known = false;
    for (ChannelField f : kCsvFields) {
      if (heading != ChannelFieldHeading(f)) continue;
      for (const std::optional<ChannelField>& seen : columns) {
        if (seen == f) {
          problem->line = head.line;
          problem->field = f;
          problem->reason = "列标题重复";
          return false;
        }
      }
      columns.push_back(f);
      known = true;
    }
    if (!known) {
      problem->line = head.line;
      problem->heading = PrintableExcerpt(heading, kQuotedCsvChars);
      problem->reason = "不认识的列标题（应为 通道, 名称, 下限, 上限, 温升限值, 显示, 环境）";
      return false;
    }
  }
  bool has_channel = false;
  for (const auto& f : columns) has_channel = has_channel || f == ChannelField::kChannel;
  if (!has_channel) {
    problem->line = head.line;
    problem->field = ChannelField::kChannel;
    problem->reason = "缺少“通道”列";
    return false;
  }

  ChannelTable result;
  // Indexed by channel number, with 0 meaning unseen. It lets a duplicate row report the line of
  // the earlier one.
  int line_of[kChannelCount + 1] = {};
  for (size_t r = 1; r < records.size(); ++r) {
    const Record& rec = records[r];
    // Set first, so that every failure in this record names its line.
    problem->line = rec.line;
    // A record shorter than the heading line is allowed; its missing trailing columns keep their
    // defaults.
    if (rec.fields.size() > columns.size()) {
      problem->field = ChannelField::kChannel;
      problem->heading = "第 " + std::to_string(columns.size() + 1) + " 列";
      problem->reason = "多出的字段（只有 " + std::to_string(columns.size()) + " 个列标题）";
      return false;
    }
    // The channel first, so that the row can be found whatever the column order.
    int channel = 0;
    for (size_t k = 0; k < rec.fields.size(); ++k) {
      if (columns[k] != ChannelField::kChannel) continue;  // (an empty heading is not it)
      problem->field = ChannelField::kChannel;
      if (!ParseChannelNumber(rec.fields[k], &channel)) {
        problem->reason = "“" + PrintableExcerpt(TrimBlanks(rec.fields[k]), kQuotedCsvChars) +
                          "”不是 CH1 到 CH64 的通道";
        return false;
      }
    }
    // Reached only when the record ends before the channel column, because an empty channel cell
    // already fails in ParseChannelNumber.
    if (channel == 0) {
      problem->field = ChannelField::kChannel;
      problem->reason = "缺少通道";
      return false;
    }
    if (line_of[channel] != 0) {
      problem->field = ChannelField::kChannel;
      problem->reason = "CH" + std::to_string(channel) + " 已在第 " +
                        std::to_string(line_of[channel]) + " 行";
      return false;
    }
    line_of[channel] = rec.line;
    problem->channel = channel;

    ChannelSetting row;
    for (size_t k = 0; k < rec.fields.size(); ++k) {
      if (!columns[k]) continue;
      const std::string& value = rec.fields[k];
      problem->field = *columns[k];
      switch (*columns[k]) {
        case ChannelField::kChannel:
          break;
        case ChannelField::kName:
          problem->reason = NameProblem(value);
          if (!problem->reason.empty()) return false;
          row.name = value;
          break;
        case ChannelField::kLow:
          if (!ParseLimit(value, &row.low, &problem->reason)) return false;
          break;
        case ChannelField::kHigh:
          if (!ParseLimit(value, &row.high, &problem->reason)) return false;
          break;
        case ChannelField::kRiseLimit:
          if (!ParseLimit(value, &row.rise_limit, &problem->reason)) return false;
          // The rise limit must first parse as a limit, then pass RiseLimitProblem.
          problem->reason = RiseLimitProblem(row.rise_limit);
          if (!problem->reason.empty()) return false;
          break;
        case ChannelField::kShown:
          if (!ParseYesNo(value, true, &row.shown)) {
            problem->reason =
                "“" + PrintableExcerpt(TrimBlanks(value), kQuotedCsvChars) + "”应为 是 或 否";
            return false;
          }
          break;
        case ChannelField::kAmbient:
          if (!ParseYesNo(value, false, &row.ambient)) {
            problem->reason =
                "“" + PrintableExcerpt(TrimBlanks(value), kQuotedCsvChars) + "”应为 是 或 否";
            return false;
          }
          break;
      }
    }
    // Checked after all fields are read, so column order does not matter. A low equal to the high
    // is accepted.
    if (row.low && row.high && *row.low > *row.high) {
      problem->field = ChannelField::kLow;
      problem->reason = "下限 " + FormatNumber(*row.low) + " 高于上限 " + FormatNumber(*row.high);
      return false;
    }
    // Channels with no record keep the defaults of a fresh ChannelTable, not the caller's old
    // rows.
    result.MutableRow(channel) = row;
  }
  *problem = ChannelProblem{};
  *table = result;
  return true;
}

bool ExportChannelTable(const ChannelTable& table, const std::string& path, std::string* error) {
  // Binary mode writes the CR LF line ends unchanged.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    *error = path + ": " + ErrnoText(errno);
    return false;
  }
  const std::string text = ChannelTableCsvText(table);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  // Checking after close also catches a write or flush failure.
  if (!out) {
    *error = path + ": 写入失败";
    return false;
  }
  return true;
}

bool ImportChannelTable(const std::string& path, ChannelTable* table, std::string* error) {
  std::string text;
  if (!ReadSmallFile(path, kMaxFileBytes, "文件过大，不是通道表", &text, error)) return false;
  // A CSV file is text: a zero byte or another control character (save tab and line ends) says
  // that this is some other file, whose bytes would only make a garbled message.
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above pass, so UTF-8 text is accepted; only ASCII control characters other
    // than tab, CR and LF, plus DEL, are refused.
    if ((byte < 0x20 && c != '\t' && c != '\r' && c != '\n') || byte == 0x7F) {
      *error = path + ": 不是文本文件，不是通道表（CSV 文件）";
      return false;
    }
  }
  ChannelProblem problem;
  if (!ParseChannelTableCsv(text, table, &problem)) {
    *error = path + " " + problem.Text();
    return false;
  }
  return true;
}

}  // namespace tcs
