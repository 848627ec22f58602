// Fuzzes the alarm line decoder: every whole 43-byte record gives one line with all its fields;
// the alarm-file check reads only the bytes it is given.
#include <cstddef>
#include <cstdint>
#include <string>

#include "import/alarm_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tcs::IsAlarmFileByContent(size, data, size < tcs::kAlarmHeadBytes ? size : tcs::kAlarmHeadBytes);
  for (size_t at = 0; at + tcs::kAlarmRecordSize <= size; at += tcs::kAlarmRecordSize) {
    const std::string line = tcs::AlarmLine(data + at);
    // A record that passes the check names a channel of the instrument.
    if (tcs::IsValidAlarmRecord(data + at) && data[at + 11] >= 64) __builtin_trap();
    if (line.find("; 修正值B:") == std::string::npos) __builtin_trap();
    if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos) {
      __builtin_trap();
    }
  }
  return 0;
}
