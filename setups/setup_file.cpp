// A test set-up as a readable file.
#include "setups/setup_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <vector>

#include "channels/channel_csv.h"
#include "support/csv_writer.h"
#include "support/errno_text.h"
#include "support/format.h"
#include "support/printable.h"
#include "support/small_file.h"
#include "support/trim.h"
#include "support/unique_file.h"

namespace tcs {

namespace {

// 1 << 20 is 1,048,576 bytes. ReadSetupFile passes it to ReadSmallFile as the limit, so anything
// larger is refused before it is parsed.
constexpr size_t kMaxSetupFileBytes = 1 << 20;  // a set-up is a few kilobytes
// The length passed to PrintableExcerpt when Quoted puts a field's value into an error message.
constexpr size_t kQuotedSetupChars = 32;

// The fields of the file, in the order it writes them.
enum class SetupKey {
  // The numeric values of these keys index kSetupKeyNames and line_of, so the order here, the
  // names' order and kSetupKeyCount must change together.
  kName,
  kUnitModel,
  kInterval,
  kWindow,
  kThreshold,
  kFinalReadings,
  kOperator,
  kTestDevice,
  // The four company keys must stay consecutive: TakeSetupValue and SetupFileText find a key's
  // company line by its offset from kCompany0.
  kCompany0,
  kCompany1,
  kCompany2,
  kCompany3,
};
// Must equal the number of enumerators, 12, for the search in ParseSetupFile and the array sizes
// to line up.
constexpr int kSetupKeyCount = 12;
// Each name is written as a record's first field and must match exactly, after trimming, when read
// back; any other first field is refused as an unknown item.
const char* const kSetupKeyNames[kSetupKeyCount] = {
    "方案名称", "被测产品型号", "测试时间间隔(s)", "速率窗口(min)", "稳定阈值(K/h)", "末次平均读数",
    "操作人员", "测试设备",     "公司名称",        "公司地址",      "公司电话",      "公司网址"};

// One record of the file: its fields, the line it begins on and where it begins and ends in the
// text (the end after its line end).
struct SetupRecord {
  int line = 0;
  size_t begin = 0;
  size_t end = 0;
  std::vector<std::string> fields;
  // True when every field trims to empty. This covers an empty line, which gives one empty field,
  // and a spreadsheet's padding such as ",,,".
  bool Blank() const {
    for (const std::string& f : fields)
      if (!TrimBlanks(f).empty()) return false;
    return true;
  }
};

// The next record from text[*i]: CSV fields up to a line end outside quotes (CR LF, LF or CR).
// False with *problem for a quote that is not closed.
bool NextSetupRecord(const std::string& text, size_t* i, int* line, SetupRecord* record,
                     std::string* problem) {
  *record = SetupRecord{*line, *i, *i, {}};
  // A quote opens a quoted field only at the field's start. Later quotes are ordinary characters,
  // and text after a closing quote joins the same field, so "a"b, yields ab.
  std::string field;
  while (*i < text.size()) {
    const char c = text[*i];
    if (c == '"' && field.empty()) {
      ++*i;
      bool closed = false;
      while (*i < text.size()) {
        const char q = text[*i];
        if (q == '"') {
          // Inside quotes a doubled quote stands for one quote character.
          if (*i + 1 < text.size() && text[*i + 1] == '"') {
            field += '"';
            *i += 2;
            continue;
          }
          ++*i;
          closed = true;
          break;
        }
        // A line end inside quotes stays in the field but still advances the line count. An LF
        // counts, and a CR counts only when no LF follows, so CR LF counts once.
        if (q == '\n' || (q == '\r' && (*i + 1 >= text.size() || text[*i + 1] != '\n'))) ++*line;
        field += q;
        ++*i;
      }
      // The message names the line where the record began, not the end of the text.
      if (!closed) {
        *problem = "第 " + std::to_string(record->line) + " 行：引号没有闭合";
        return false;
      }
      continue;
    }
    if (c == ',') {
      record->fields.push_back(field);
      field.clear();
      ++*i;
    } else if (c == '\r' || c == '\n') {
      *i += (c == '\r' && *i + 1 < text.size() && text[*i + 1] == '\n') ? 2 : 1;
      ++*line;
      break;
    } else {
      field += c;
      ++*i;
    }
  }
  // The last field is always pushed, so fields is never empty. ParseSetupFile relies on this when
  // it reads fields[0].
  record->fields.push_back(field);
  record->end = *i;
  return true;
}

std::string LineText(int line) { return "第 " + std::to_string(line) + " 行"; }

std::string FieldProblem(int line, SetupKey key, const std::string& reason) {
  return LineText(line) + "“" + kSetupKeyNames[static_cast<int>(key)] + "”：" + reason;
}

std::string Quoted(const std::string& value) {
  return "“" + PrintableExcerpt(value, kQuotedSetupChars) + "”";
}

// Takes one field's value into *setup; the reason when it cannot.
std::string TakeSetupValue(SetupKey key, const std::string& value, TestSetup* setup) {
  // Shared by the integer cases; ParseInt fills it.
  long long n = 0;
  switch (key) {
    case SetupKey::kName:
      setup->name = value;
      return SetupNameProblem(value);
    case SetupKey::kUnitModel:
      setup->unit_model = value;
      return SetupTextProblem(value);
    case SetupKey::kOperator:
      setup->operator_name = value;
      return SetupTextProblem(value);
    case SetupKey::kTestDevice:
      setup->test_device = value;
      return SetupTextProblem(value);
    case SetupKey::kCompany0:
    case SetupKey::kCompany1:
    case SetupKey::kCompany2:
    case SetupKey::kCompany3:
      setup->company.lines[static_cast<int>(key) - static_cast<int>(SetupKey::kCompany0)] = value;
      return SetupTextProblem(value);
    case SetupKey::kInterval:
      // The seconds are bounded before the multiplication by 1000, so the int cannot overflow.
      // IntervalProblem then judges the milliseconds.
      if (!ParseInt(value, &n) || n < 0 || n > 60LL * kMaxIntervalCount) {
        return Quoted(value) + "不是 0 到 " + std::to_string(60 * kMaxIntervalCount) + " 的整数秒";
      }
      setup->interval_ms = static_cast<int>(n * 1000);
      return IntervalProblem(setup->interval_ms);
    case SetupKey::kWindow: {
      // The ±100000 bound only keeps the cast to int in range. Validity is judged on an otherwise
      // default HeatRunSettings, so only this field is checked here.
      if (!ParseInt(value, &n) || n < -100000 || n > 100000) return Quoted(value) + "不是整数";
      HeatRunSettings check;
      check.window_minutes = static_cast<int>(n);
      setup->heat_run.window_minutes = check.window_minutes;
      return HeatRunSettingsProblem(check);
    }
    case SetupKey::kThreshold: {
      std::optional<double> v;
      std::string reason;
      if (!ParseLimit(value, &v, &reason)) return reason;
      // ParseLimit can succeed without a number, but a threshold must have one.
      if (!v) return "不能为空";
      HeatRunSettings check;
      check.threshold_k_per_h = *v;
      setup->heat_run.threshold_k_per_h = *v;
      return HeatRunSettingsProblem(check);
    }
    case SetupKey::kFinalReadings:
      // The range is checked only here; no further check follows for this field.
      if (!ParseInt(value, &n) || n < 1 || n > 100) return Quoted(value) + "不是 1 到 100 的整数";
      setup->heat_run.final_readings = static_cast<int>(n);
      return "";
  }
  return "";
}

// The line of the channel table's part that sets `channel`: the file's line numbers start at
// first_line there. 0 when it cannot be found.
int LineOfChannel(const std::string& text, size_t from, int first_line, int channel) {
  // The table part is re-read with the file's line numbers. The first non-blank record is the
  // heading and gives the channel column. A later row whose value in that column, minus a leading
  // CH or ch, parses to channel supplies the line, so "CH3" or "3" matches channel 3.
  size_t i = from;
  int line = first_line;
  SetupRecord record;
  std::string ignored;
  int column = -1;
  while (i < text.size()) {
    if (!NextSetupRecord(text, &i, &line, &record, &ignored)) return 0;
    if (record.Blank()) continue;
    if (column < 0) {
      for (size_t k = 0; k < record.fields.size(); ++k)
        if (TrimBlanks(record.fields[k]) == ChannelFieldHeading(ChannelField::kChannel))
          column = static_cast<int>(k);
      // A heading without the channel column has no row to point at.
      if (column < 0) return 0;
      continue;
    }
    // A row too short to reach the column cannot name a channel.
    if (static_cast<size_t>(column) >= record.fields.size()) continue;
    std::string value = TrimBlanks(record.fields[column]);
    // The prefix is stripped only when something follows it, so "CH" alone fails ParseInt.
    if (value.size() > 2 && (value[0] == 'C' || value[0] == 'c') &&
        (value[1] == 'H' || value[1] == 'h')) {
      value.erase(0, 2);
    }
    long long n = 0;
    if (ParseInt(value, &n) && n == channel) return record.line;
  }
  return 0;
}

}  // namespace

std::string SetupFileText(const TestSetup& setup) {
  // The text begins with the byte order mark, which ParseSetupFile skips when it reads the file.
  std::string text = kUtf8Bom;
  // Each field becomes a record of two quoted fields, name and value, ended by CR LF.
  const auto line = [&text](SetupKey key, const std::string& value) {
    text += CsvWriter::Quote(kSetupKeyNames[static_cast<int>(key)]) + "," +
            CsvWriter::Quote(value) + "\r\n";
  };
  line(SetupKey::kName, setup.name);
  line(SetupKey::kUnitModel, setup.unit_model);
  // Whole seconds: the integer division drops the rest, so 1500 ms is written as 1 and read back
  // as 1000 ms.
  line(SetupKey::kInterval, std::to_string(setup.interval_ms / 1000));
  line(SetupKey::kWindow, std::to_string(setup.heat_run.window_minutes));
  line(SetupKey::kThreshold, FormatNumber(setup.heat_run.threshold_k_per_h));
  line(SetupKey::kFinalReadings, std::to_string(setup.heat_run.final_readings));
  line(SetupKey::kOperator, setup.operator_name);
  line(SetupKey::kTestDevice, setup.test_device);
  // Each company line k is written under the key kCompany0 + k.
  for (int k = 0; k < CompanyInfo::kLines; ++k) {
    line(static_cast<SetupKey>(static_cast<int>(SetupKey::kCompany0) + k), setup.company.lines[k]);
  }
  // The blank record ends the fields; ParseSetupFile reads the channel table from the next line.
  text += "\r\n";
  const std::string channels = ChannelTableCsvText(setup.channels);
  // The table's own byte order mark is dropped, so only the file's start carries one.
  text += channels.compare(0, 3, kUtf8Bom) == 0 ? channels.substr(3) : channels;
  return text;
}

bool ParseSetupFile(const std::string& text, TestSetup* setup, std::string* problem) {
  problem->clear();
  // A set-up file is text: a zero byte or another control character (save tab and line ends)
  // says that this is some other file.
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes 0x80 and above pass, so UTF-8 text is accepted.
    if ((byte < 0x20 && c != '\t' && c != '\r' && c != '\n') || byte == 0x7F) {
      *problem = "不是文本文件，不是试验方案文件";
      return false;
    }
  }
  TestSetup result;
  int line_of[kSetupKeyCount] = {};
  // The mark is skipped before the first record, so the first key's text does not start with it.
  size_t i = text.compare(0, 3, kUtf8Bom) == 0 ? 3 : 0;
  int line = 1;
  std::optional<size_t> table_from;
  int table_line = 0;
  bool any_field = false;
  SetupRecord record;
  while (i < text.size()) {
    if (!NextSetupRecord(text, &i, &line, &record, problem)) return false;
    // Blank lines before the first field are skipped. The first blank line after a field marks the
    // table's start.
    if (record.Blank()) {
      // The blank line after the fields: the channel table follows.
      if (any_field) {
        // The table starts after the blank line, and table_line is the line that follows it.
        table_from = record.end;
        table_line = line;
        break;
      }
      continue;
    }
    const std::string key = TrimBlanks(record.fields[0]);
    // Here the table starts at this very record, on its own line.
    if (key == ChannelFieldHeading(ChannelField::kChannel)) {  // the table without a blank line
      table_from = record.begin;
      table_line = record.line;
      break;
    }
    int k = 0;
    while (k < kSetupKeyCount && key != kSetupKeyNames[k]) ++k;
    if (k == kSetupKeyCount) {
      std::string known;
      for (int n = 0; n < kSetupKeyCount; ++n) known += (n > 0 ? ", " : "") + std::string(kSetupKeyNames[n]);
      *problem = LineText(record.line) + "：不认识的项目" + Quoted(key) + "（应为 " + known + "）";
      return false;
    }
    const auto setup_key = static_cast<SetupKey>(k);
    // A spreadsheet pads every line with empty fields to the widest one.
    for (size_t f = 2; f < record.fields.size(); ++f) {
      if (!TrimBlanks(record.fields[f]).empty()) {
        *problem = FieldProblem(record.line, setup_key, "多出的字段" + Quoted(record.fields[f]));
        return false;
      }
    }
    // line_of holds 1-based lines, so 0 means the key has not been seen yet.
    if (line_of[k] != 0) {
      *problem = FieldProblem(record.line, setup_key, "重复，已在第 " + std::to_string(line_of[k]) + " 行");
      return false;
    }
    line_of[k] = record.line;
    any_field = true;
    // A record with only the key gives an empty value, which TakeSetupValue judges.
    const std::string value = record.fields.size() > 1 ? TrimBlanks(record.fields[1]) : "";
    const std::string reason = TakeSetupValue(setup_key, value, &result);
    if (!reason.empty()) {
      *problem = FieldProblem(record.line, setup_key, reason);
      return false;
    }
  }
  // Only the name is required. Any other key left out keeps TestSetup's default value in result.
  if (line_of[static_cast<int>(SetupKey::kName)] == 0) {
    *problem = any_field || table_from ? "缺少“方案名称”" : "文件是空的，不是试验方案文件";
    return false;
  }
  // A table made only of blank lines counts as missing.
  if (!table_from || TrimBlanks(text.substr(*table_from)).empty()) {
    *problem = "缺少通道表（各项之后空一行，再是通道表）";
    return false;
  }
  // The channel table's part, read as the channel CSV file is. The fields' lines stand in as
  // blank lines (which it skips), so that every line it names is the file's own.
  const std::string table_text =
      std::string(static_cast<size_t>(table_line - 1), '\n') + text.substr(*table_from);
  ChannelProblem channel_problem;
  if (!ParseChannelTableCsv(table_text, &result.channels, &channel_problem)) {
    *problem = channel_problem.Text();
    return false;
  }
  // Both checks run. Check's problem takes precedence, and its channel, or the rise check's, is
  // located in the text for a line prefix. If the channel cannot be located, the message has no
  // line.
  std::optional<ChannelProblem> bad = result.channels.Check();
  int channel = 0;
  std::string rise = RiseLimitProblem(result.channels, &channel);
  if (bad || !rise.empty()) {
    const int at = LineOfChannel(text, *table_from, table_line, bad ? bad->channel : channel);
    *problem = bad ? bad->Text() : rise;
    if (at > 0) *problem = LineText(at) + " " + *problem;
    return false;
  }
  // *setup is assigned only after every check passes, so a failed parse leaves the caller's set-up
  // untouched.
  const std::string left = SetupProblem(result);
  if (!left.empty()) {
    *problem = left;
    return false;
  }
  *setup = result;
  return true;
}

bool ExportSetupFile(const TestSetup& setup, const std::string& path, std::string* error) {
  // lstat does not follow links, so any directory entry at path refuses the export, a dangling
  // link included.
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    *error = path + " 已存在，没有覆盖它；请换一个文件名";
    return false;
  }
  std::string name;
  std::string part;
  // The claim may choose a numbered name when path is taken; the check after writing refuses that
  // case.
  const int fd = ClaimPartFile(path, &name, &part, error);
  if (fd < 0) return false;
  const std::string text = SetupFileText(setup);
  size_t done = 0;
  // The write loop retries after EINTR and continues after partial writes. A write of zero bytes
  // fails too, so the loop cannot spin.
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = path + ": " + ErrnoText(errno);
      close(fd);
      unlink(part.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // The data is synced before the rename makes the file visible; on failure the part file is
  // removed.
  if (fsync(fd) != 0 || close(fd) != 0) {
    *error = path + ": " + ErrnoText(errno);
    unlink(part.c_str());
    return false;
  }
  // Taken meanwhile by another writer: refused as well, the part file removed.
  if (name != path) {
    unlink(part.c_str());
    *error = path + " 已存在，没有覆盖它；请换一个文件名";
    return false;
  }
  // PlaceWithoutReplacing may change placed to another free name, and that case is checked next.
  std::string placed = name;
  if (!PlaceWithoutReplacing(part, path, &placed, error)) {
    unlink(part.c_str());
    return false;
  }
  if (placed != path) {  // a file took the name between the claim and the rename
    unlink(placed.c_str());
    *error = path + " 已存在，没有覆盖它；请换一个文件名";
    return false;
  }
  return true;
}

bool ReadSetupFile(const std::string& path, TestSetup* setup, std::string* error) {
  std::string text;
  // A file over kMaxSetupFileBytes is refused with the given reason.
  if (!ReadSmallFile(path, kMaxSetupFileBytes, "文件过大，不是试验方案文件", &text, error)) {
    return false;
  }
  std::string problem;
  // ParseSetupFile's problem is prefixed with the path, and *setup changes only on success.
  if (!ParseSetupFile(text, setup, &problem)) {
    *error = path + " " + problem;
    return false;
  }
  return true;
}

}  // namespace tcs
