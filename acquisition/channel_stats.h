// Running maximum, minimum, mean and sum of each channel during a test, in fixed point.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tcs {

// A decimal text ("25.3", "-0.05", "12") as value x 10000, rounded halves to even past four
// decimals and saturated at the int64 limits. False when the text is not such a number.
bool ParseFixed4(const std::string& text, int64_t* fixed);

class ChannelStats {
 public:
  static constexpr int kChannels = 64;

  // Takes the value text of channel `channel` (0-based) in cycle `cycle` (1-based): cycle 1
  // sets maximum, minimum, mean and sum to the value; later cycles update maximum, minimum and
  // sum, and the mean becomes sum / cycle. False, and nothing changed, when the channel is out
  // of range or the text is not a number.
  bool Add(int channel, const std::string& value_text, int cycle);
  // Maximum, minimum and mean, each with two decimals, joined by ",".
  std::string Text(int channel) const;

 private:
  struct Entry {
    int64_t max = 0;
    int64_t min = 0;
    int64_t mean = 0;
    int64_t sum = 0;
  };
  std::array<Entry, kChannels> entries_{};
};

}  // namespace tcs
