// Fuzzes the alarm line decoder: every whole 43-byte record gives one line with all its fields.
#include <cstddef>
#include <cstdint>
#include <string>

#include "import/alarm_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (size_t at = 0; at + tcs::kAlarmRecordSize <= size; at += tcs::kAlarmRecordSize) {
    const std::string line = tcs::AlarmLine(data + at);
    if (line.find("; 修正值B:") == std::string::npos) __builtin_trap();
    if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos) {
      __builtin_trap();
    }
  }
  return 0;
}
