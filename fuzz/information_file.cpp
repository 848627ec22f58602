// Fuzzes the information block decoder: any length, never reading past the bytes given.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "import/information_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the given length, so that a read past it is caught.
  const std::vector<uint8_t> bytes(data, data + size);
  tcs::InformationBlock info;
  const bool ok = tcs::DecodeInformation(bytes.data(), bytes.size(), &info);
  if (ok != (size >= tcs::kInformationBlockSize)) __builtin_trap();
  if (ok && (info.module_count < 0 || info.module_count > 255 ||
             (info.point_count != 1 && info.point_count != 2))) {
    __builtin_trap();
  }
  return 0;
}
