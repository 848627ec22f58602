// The simulated readings: a curve per channel (or the caller's function), noise, rounding.
#pragma once

#include <cstdint>
#include <random>

#include "sim/simulator.h"

namespace tcs::sim {

// Decimal places the instrument uses for a decimals code: 01 gives two, anything else one.
int DecimalsForCode(int decimals_code);

// v rounded to the given number of decimals, halves away from zero.
double RoundToDecimals(double v, int decimals);

class ValueModel {
 public:
  explicit ValueModel(const SimOptions& options);
  // Reading of channel c (0-based) at reply or record k (0-based), rounded to the decimals of
  // the options. Channels at or past modules * 8 read 0. Each call with noise draws once from
  // the seeded generator, so a sequence of calls is repeatable.
  double Value(int channel, int index);

 private:
  SimOptions options_;
  std::mt19937 generator_;
};

}  // namespace tcs::sim
