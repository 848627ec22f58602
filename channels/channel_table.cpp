// The channel table and its checks.
#include "channels/channel_table.h"

#include <charconv>
#include <cmath>

#include "support/printable.h"
#include "support/trim.h"
#include "support/utf8.h"

namespace tcs {

bool ChannelSetting::operator==(const ChannelSetting& other) const {
  return name == other.name && low == other.low && high == other.high && shown == other.shown &&
         ambient == other.ambient && rise_limit == other.rise_limit;
}

const char* ChannelFieldHeading(ChannelField field) {
  switch (field) {
    case ChannelField::kChannel:
      return "通道";
    case ChannelField::kName:
      return "名称";
    case ChannelField::kLow:
      return "下限";
    case ChannelField::kHigh:
      return "上限";
    case ChannelField::kShown:
      return "显示";
    case ChannelField::kAmbient:
      return "环境";
    case ChannelField::kRiseLimit:
      return "温升限值";
  }
  return "";
}

std::string ChannelProblem::Text() const {
  // A set heading (a column that matched no field) names the problem in place of the field's own
  // heading.
  const std::string heading = this->heading.empty() ? ChannelFieldHeading(field) : this->heading;
  if (line > 0) {
    return "第 " + std::to_string(line) + " 行“" + heading + "”：" + reason;
  }
  if (channel > 0) return "CH" + std::to_string(channel) + " " + heading + "：" + reason;
  return heading + "：" + reason;
}

const ChannelSetting& ChannelTable::Row(int channel) const {
  // An out-of-range channel reads one shared default row, so no index past rows_ is ever taken.
  static const ChannelSetting kEmpty;
  if (channel < 1 || channel > kChannelCount) return kEmpty;
  return rows_[channel - 1];
}

ChannelSetting& ChannelTable::MutableRow(int channel) {
  // The scratch row is reset at every out-of-range call, so whatever a caller wrote into it
  // earlier is never seen again. Being thread_local, it is not shared between threads.
  static thread_local ChannelSetting scratch;
  if (channel < 1 || channel > kChannelCount) {
    scratch = ChannelSetting{};
    return scratch;
  }
  return rows_[channel - 1];
}

std::vector<int> ChannelTable::AmbientChannels() const {
  std::vector<int> channels;
  for (int c = 1; c <= kChannelCount; ++c)
    if (rows_[c - 1].ambient) channels.push_back(c);
  return channels;
}

std::string ChannelTable::DisplayName(int channel) const {
  return ChannelDisplayName(channel, Row(channel).name);
}

// Checks go from CH1 to CH64. Within a channel the order is: the name, then that low, high and
// rise limit are finite, then low against high, then the rise limit's sign. Only the first problem
// found is returned.
std::optional<ChannelProblem> ChannelTable::Check() const {
  for (int c = 1; c <= kChannelCount; ++c) {
    const ChannelSetting& row = rows_[c - 1];
    ChannelProblem problem;
    problem.channel = c;
    problem.reason = NameProblem(row.name);
    if (!problem.reason.empty()) return problem;
    for (const auto& [field, limit] : {std::pair{ChannelField::kLow, row.low},
                                       std::pair{ChannelField::kHigh, row.high},
                                       std::pair{ChannelField::kRiseLimit, row.rise_limit}}) {
      // An empty limit passes; only a present, non-finite value fails.
      if (limit && !std::isfinite(*limit)) {
        problem.field = field;
        problem.reason = "不是有限的数";
        return problem;
      }
    }
    // Equal limits are allowed: only that one value is then normal, since a reading equal to
    // a limit is not an alarm.
    if (row.low && row.high && *row.low > *row.high) {
      problem.field = ChannelField::kLow;
      problem.reason = "下限 " + FormatNumber(*row.low) + " 高于上限 " + FormatNumber(*row.high);
      return problem;
    }
    problem.reason = RiseLimitProblem(row.rise_limit);
    if (!problem.reason.empty()) {
      problem.field = ChannelField::kRiseLimit;
      return problem;
    }
  }
  return std::nullopt;
}

std::string ChannelDisplayName(int channel, const std::string& name) {
  std::string text = "CH" + std::to_string(channel);
  if (!name.empty()) text += " " + name;
  return text;
}

namespace {

// Decodes the code point at text[*i] and moves past it; -1 for a malformed sequence.
long NextCodePoint(const std::string& text, size_t* i) {
  unsigned code = 0;
  const size_t length = DecodeUtf8At(text, *i, &code);
  if (length == 0) return -1;
  *i += length;
  return static_cast<long>(code);
}

}  // namespace

std::string NameProblem(const std::string& name) {
  int count = 0;
  // `count` grows once per decoded code point while NextCodePoint advances `i` by that point's
  // bytes. So "轴承", six bytes, counts as 2.
  for (size_t i = 0; i < name.size(); ++count) {
    const long cp = NextCodePoint(name, &i);
    if (cp < 0) return "名称不是有效的 UTF-8 文本";
    // Besides CR and LF, U+0085, U+2028 and U+2029 are the Unicode line breaks. They are tested
    // before the general control test so a line break gets its own reason.
    if (cp == '\r' || cp == '\n' || cp == 0x85 || cp == 0x2028 || cp == 0x2029) {
      return "名称不能含换行";
    }
    if (cp < 0x20 || cp == 0x7F) return "名称不能含控制字符";
  }
  // The length is judged only after the whole name has been scanned, so an invalid sequence or
  // control character is reported ahead of the length.
  if (count > kMaxChannelNameChars) {
    return "名称有 " + std::to_string(count) + " 个字符，最多 " +
           std::to_string(kMaxChannelNameChars) + " 个";
  }
  return "";
}

bool ParseLimit(const std::string& text, std::optional<double>* limit, std::string* reason) {
  const std::string t = TrimBlanks(text);
  if (t.empty()) {
    *limit = std::nullopt;
    return true;
  }
  const char* first = t.data();
  const char* last = t.data() + t.size();
  // One leading '+' is stepped over. A second '+' (as in "++5") is rejected by the test of *first
  // below.
  if (*first == '+') ++first;
  double value = 0;
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  // first == last rejects a lone "+". end != last rejects trailing text such as "12abc". isfinite
  // rejects "inf" and "nan", which from_chars accepts. A value out of range gives a non-zero ec.
  if (first == last || *first == '+' || ec != std::errc() || end != last || !std::isfinite(value)) {
    *reason = "“" + PrintableExcerpt(t, 32) + "”不是数字";  // a value of a file: shown, not echoed
    return false;
  }
  *limit = value == 0 ? 0.0 : value;  // no "-0"
  return true;
}

std::string RiseLimitProblem(const std::optional<double>& limit) {
  if (limit && *limit < 0) return "不能小于 0（填的是 " + FormatNumber(*limit) + "）";
  return "";
}

std::string FormatNumber(double value) {
  char buffer[64];
  // to_chars without a format writes the shortest text that reads back exactly, e.g. 0.1 gives
  // "0.1".
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  if (ec != std::errc()) return "";
  return std::string(buffer, end);
}

std::string FormatLimit(const std::optional<double>& limit) {
  return limit ? FormatNumber(*limit) : std::string();
}

}  // namespace tcs
