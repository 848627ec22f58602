// A test set-up and its checks.
#include "setups/test_setup.h"

#include <cmath>

#include "support/utf8.h"

namespace tcs {

namespace {

// The field names of the set-up file, used in its messages too.
constexpr const char kCompanyFieldNames[CompanyInfo::kLines][16] = {"公司名称", "公司地址",
                                                                     "公司电话", "公司网址"};

}  // namespace

// Channels are checked from CH1 to kChannelCount, and the first bad limit is reported; a channel
// without a limit is skipped. *channel is written for every channel that has a limit, so after an
// empty result it holds the last such channel, or is untouched when none had one.
std::string RiseLimitProblem(const ChannelTable& table, int* channel) {
  for (int c = 1; c <= kChannelCount; ++c) {
    const std::optional<double>& limit = table.Row(c).rise_limit;
    if (!limit) continue;
    if (channel != nullptr) *channel = c;
    // The finiteness test comes first because NaN < 0 is false, so a NaN would otherwise pass.
    if (!std::isfinite(*limit)) return "CH" + std::to_string(c) + " 温升限值：不是有限的数";
    if (*limit < 0) {
      return "CH" + std::to_string(c) + " 温升限值：" + FormatNumber(*limit) + " 小于 0";
    }
  }
  return "";
}

bool TestSetup::operator==(const TestSetup& other) const {
  return name == other.name && channels == other.channels && heat_run == other.heat_run &&
         interval_ms == other.interval_ms && company.lines == other.company.lines &&
         operator_name == other.operator_name && test_device == other.test_device &&
         unit_model == other.unit_model;
}

std::string SetupNameProblem(const std::string& name) {
  if (name.empty()) return "试验方案名称不能为空";
  int count = 0;
  // count goes up once per decoded character, not per byte: "温升" is six bytes but counts as 2
  // against kMaxSetupNameChars.
  for (size_t i = 0; i < name.size(); ++count) {
    unsigned code = 0;
    const size_t length = DecodeUtf8At(name, i, &code);
    if (length == 0) return "试验方案名称不是有效的 UTF-8 文本";
    // These are the C0 controls, DEL, the C1 controls and the Unicode line and paragraph
    // separators.
    if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0) || code == 0x2028 ||
        code == 0x2029) {
      return "试验方案名称不能含换行或控制字符";
    }
    // Only ASCII code points are compared with the path characters, so a multibyte character can
    // never match one.
    if (code < 0x80 && std::string("/\\:*?\"<>|").find(static_cast<char>(code)) !=
                           std::string::npos) {
      return "试验方案名称不能含 / \\ : * ? \" < > | 这些字符";
    }
    i += length;
  }
  // Only the ASCII space is refused at either end; tabs are already refused as control characters,
  // and other blanks such as U+3000 are allowed.
  if (name.front() == ' ' || name.back() == ' ') return "试验方案名称的首尾不能是空格";
  if (count > kMaxSetupNameChars) {
    return "试验方案名称有 " + std::to_string(count) + " 个字符，最多 " +
           std::to_string(kMaxSetupNameChars) + " 个";
  }
  return "";
}

std::string IntervalProblem(int interval_ms) {
  // Example: 120000 passes here as 120 s. 1800000 fails here because 1800 > 999, then passes below
  // as 30 min. 0 passes here.
  if (interval_ms >= 0 && interval_ms % 1000 == 0 && interval_ms / 1000 <= kMaxIntervalCount) {
    return "";
  }
  if (interval_ms > 0 && interval_ms % 60000 == 0 && interval_ms / 60000 <= kMaxIntervalCount) {
    return "";
  }
  return "测试时间间隔应为 0 到 999 秒，或 1 到 999 分钟的整分钟";
}

std::string SetupTextProblem(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    unsigned code = 0;
    const size_t length = DecodeUtf8At(text, i, &code);
    if (length == 0) return "不是有效的 UTF-8 文本";
    if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0) || code == 0x2028 ||
        code == 0x2029) {
      return "不能含换行或控制字符";
    }
    i += length;
  }
  return "";
}

std::string SetupProblem(const TestSetup& setup) {
  std::string problem = SetupNameProblem(setup.name);
  if (!problem.empty()) return problem;
  // The checks run in a fixed order, and that order decides which problem is reported when several
  // apply.
  if (const std::optional<ChannelProblem> bad = setup.channels.Check()) return bad->Text();
  problem = RiseLimitProblem(setup.channels, nullptr);
  if (!problem.empty()) return problem;
  problem = HeatRunSettingsProblem(setup.heat_run);
  if (!problem.empty()) return problem;
  problem = IntervalProblem(setup.interval_ms);
  if (!problem.empty()) return problem;
  const std::pair<const char*, const std::string*> texts[] = {
      {kCompanyFieldNames[0], &setup.company.lines[0]},
      {kCompanyFieldNames[1], &setup.company.lines[1]},
      {kCompanyFieldNames[2], &setup.company.lines[2]},
      {kCompanyFieldNames[3], &setup.company.lines[3]},
      {"操作人员", &setup.operator_name},
      {"测试设备", &setup.test_device},
      {"被测产品型号", &setup.unit_model}};
  for (const auto& [field, text] : texts) {
    problem = SetupTextProblem(*text);
    if (!problem.empty()) return std::string(field) + "：" + problem;
  }
  return "";
}

// Minutes are chosen whenever the interval is an exact number of them: 120000 gives 2 and unit 1,
// 90000 gives 90 and unit 0, and 0 gives 0 and unit 0.
void IntervalForBox(int interval_ms, int* count, int* unit_index) {
  if (interval_ms > 0 && interval_ms % 60000 == 0) {
    *count = interval_ms / 60000;
    *unit_index = 1;
  } else {
    *count = interval_ms / 1000;
    *unit_index = 0;
  }
}

}  // namespace tcs
