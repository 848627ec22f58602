// Simulated readings.
#include "sim/value_model.h"

#include <algorithm>
#include <cmath>

namespace tcs::sim {

int DecimalsForCode(int decimals_code) { return decimals_code == 1 ? 2 : 1; }

double RoundToDecimals(double v, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(v * scale) / scale;
}

ValueModel::ValueModel(const SimOptions& options) : options_(options), generator_(options.seed) {}

double ValueModel::Value(int channel, int index) {
  const int channels = std::max(options_.modules, 0) * 8;
  if (channel < 0 || channel >= channels) return 0.0;
  double v = 0.0;
  if (options_.value_fn) {
    v = options_.value_fn(channel, index);
  } else {
    constexpr double kTwoPi = 6.283185307179586;
    const double phase = index * options_.period_step + static_cast<double>(channel) / channels;
    v = options_.base + channel * options_.channel_step +
        options_.amplitude * std::sin(kTwoPi * phase);
    if (options_.noise != 0.0) {
      // Uniform in [-noise, +noise], straight from the generator's 32-bit output so that a
      // seed gives the same readings with any standard library.
      const double unit = static_cast<double>(generator_()) / 4294967295.0;
      v += options_.noise * (2.0 * unit - 1.0);
    }
  }
  return RoundToDecimals(v, DecimalsForCode(options_.decimals_code));
}

}  // namespace tcs::sim
