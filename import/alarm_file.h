// The instrument's alarm files: each 43-byte record becomes one readable line of the
// "warning" log.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "import/byte_source.h"
#include "support/clock.h"

namespace tcs {

constexpr size_t kAlarmRecordSize = 43;

// Text of a 4-bit alarm state code; codes without a meaning of their own read "正常状态".
std::string AlarmStateText(int code);
// Text of a sensor type code: "K型" … "R型" for 0 … 7, "未知(<code>)" above.
std::string SensorTypeText(int code);
// Text of a reference junction code: "内置", "自定义", "未知(<code>)" above 1.
std::string ReferenceText(int code);

// The line of the 43 bytes at p (UTF-8): time; channel; both states; sensor type; reference
// junction and its value; the four limits; the corrections K and B.
std::string AlarmLine(const uint8_t* p);

// Writes the line of every whole record of the file, in order, to the "warning" log. Returns
// false when *stop was set between two records (the lines written so far stay), true when
// all were written. Throws ImportError when the file cannot be opened or read.
bool warningFilein(const std::string& path, const std::atomic<bool>* stop = nullptr,
                   const SourceOpener& open = {});

// The box shown after a conversion: the folder and the name of today's "warning" log file.
std::string AlarmDoneText(const std::string& app_dir);
std::string AlarmDoneText(const std::string& app_dir, const LocalTime& day);

}  // namespace tcs
