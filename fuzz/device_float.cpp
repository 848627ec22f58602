// Fuzzing the decoding of the instrument's numbers: any text, and 8 hex digits compared with
// the IEEE single they spell.
#include "link/device_float.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "fuzz/fuzz_support.h"
#include "acquisition/acquisition_run.h"

using tcs::fuzz::Require;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tcs::fuzz::SilenceLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string wire = tcs::WireToDeviceFloat(text);
  Require(wire.size() <= 8, "wire order length");
  try {
    const double v = tcs::DecodeDeviceFloat(text);
    Require(!std::isnan(v), "no value is NaN");
    if (text.find_first_of("Zz") != std::string::npos) Require(v == tcs::kNoValue, "Z");
  } catch (const std::invalid_argument&) {
  }
  tcs::ReplyDataText(text);
  tcs::ReplyByte(text, 9);

  if (size >= 4) {
    // The same 4 bytes as 8 hex digits, most significant first.
    uint32_t raw = 0;
    for (int i = 0; i < 4; ++i) raw = (raw << 8) | data[i];
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (int shift = 28; shift >= 0; shift -= 4) hex.push_back(kDigits[(raw >> shift) & 0xF]);
    const unsigned exponent = (raw >> 23) & 0xFF;
    float f;
    std::memcpy(&f, &raw, sizeof f);
    const double decoded = tcs::DecodeDeviceFloat(hex);
    if (exponent >= 1 && exponent <= 254 && std::fabs(f) < 1e6) {
      // Rounded to four decimals, halves away from zero.
      Require(std::fabs(decoded - static_cast<double>(f)) <= 0.00005 + 1e-9, "decoded value");
    }
  }
  return 0;
}
