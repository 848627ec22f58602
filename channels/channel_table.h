// The channel table: per channel a name, alarm limits, a rise limit, whether it is shown and
// whether it is one of the ambient references, with the checks every way of editing it shares.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tcs {

constexpr int kChannelCount = 64;
constexpr int kMaxChannelNameChars = 24;  // counted in characters (UTF-8 code points)

struct ChannelSetting {
  std::string name;            // UTF-8, empty when the channel has none
  std::optional<double> low;   // alarm below this value; none when empty
  std::optional<double> high;  // alarm above this value; none when empty
  bool shown = true;
  bool ambient = false;  // one of the channels whose average is the ambient temperature
  std::optional<double> rise_limit;  // K, the rise it may reach; none when empty

  bool operator==(const ChannelSetting& other) const;
  bool operator!=(const ChannelSetting& other) const { return !(*this == other); }
};

// Which field of a row a problem is in; the texts are the CSV headings.
enum class ChannelField { kChannel, kName, kLow, kHigh, kShown, kAmbient, kRiseLimit };
const char* ChannelFieldHeading(ChannelField field);  // "通道", "名称", "下限", ..., "温升限值"

// The first problem found, with its place. `channel` is 1-based (0 when not known); `line` is
// the line of an imported file (0 elsewhere).
struct ChannelProblem {
  int line = 0;
  int channel = 0;
  ChannelField field = ChannelField::kName;
  std::string heading;  // names the column instead of `field` when set (an unknown heading)
  std::string reason;
  // "CH17 下限：“abc”不是数字", or for a file "第 5 行“下限”：“abc”不是数字".
  std::string Text() const;
};

class ChannelTable {
 public:
  ChannelTable() = default;  // every channel unnamed, without limits, shown, no ambient
  // Channels are 1-based (CH1 ... CH64); out of range reads an empty default row.
  const ChannelSetting& Row(int channel) const;
  ChannelSetting& MutableRow(int channel);  // out of range: a scratch row, never read back
  // The channels marked as ambient (1-based, in order); empty when none is.
  std::vector<int> AmbientChannels() const;
  // "CH17 轴承", or "CH17" when the channel has no name.
  std::string DisplayName(int channel) const;
  // The first problem of the table (names, limits, low above high, a rise limit below 0); none
  // when every row is fine. Any number of channels may be ambient.
  std::optional<ChannelProblem> Check() const;

  bool operator==(const ChannelTable& other) const { return rows_ == other.rows_; }
  bool operator!=(const ChannelTable& other) const { return !(*this == other); }

 private:
  std::array<ChannelSetting, kChannelCount> rows_{};
};

// "CH17 轴承", or "CH17" for an empty name.
std::string ChannelDisplayName(int channel, const std::string& name);

// Why a name cannot be taken (more than 24 characters, a line break or another control
// character, not UTF-8); empty when it can.
std::string NameProblem(const std::string& name);

// Reads a limit: blanks around are ignored, an empty text is no limit, otherwise a finite
// decimal number ("120", "-5.5", "1e2"), independent of the process locale. False with the
// reason when the text is not such a number.
bool ParseLimit(const std::string& text, std::optional<double>* limit, std::string* reason);
// Why a (finite) rise limit cannot be taken: below 0 K; empty when it can (none is fine).
std::string RiseLimitProblem(const std::optional<double>& limit);
// The shortest text that reads back as the same number ("" for none).
std::string FormatLimit(const std::optional<double>& limit);
// The shortest text of a number that reads back as the same number.
std::string FormatNumber(double value);

}  // namespace tcs
