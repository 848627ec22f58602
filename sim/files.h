// Generators of the instrument's files: record files, the information file and alarm files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/record_time.h"
#include "sim/simulator.h"

namespace tcs::sim {

constexpr size_t kRecordSize = 267;
constexpr size_t kInformationSize = 2584;
constexpr size_t kAlarmRecordSize = 43;

// `count` records of 267 bytes: the header (tag = running number from 1, time = start + i *
// step_s) and 64 readings as IEEE singles, least significant byte first, channel 1 first.
// Reading c of record i is the simulator's value of channel c at reply i (the curve or
// value_fn of `values`, rounded to its decimals); channels past values.modules * 8 hold 0.
std::string MakeRecordFile(const SimOptions& values, const RecordTime& start, int step_s,
                           int count);

// 2584 bytes, zero but for the module count at offset 13 and the decimals code at 14.
std::string MakeInformationFile(int modules, int decimals_code);

struct AlarmRecord {
  uint32_t tag = 0;
  RecordTime time;
  uint8_t channel_index = 0;  // channel 1 is 0
  uint8_t states = 0;         // high nibble first state code, low nibble second
  uint8_t sensor_type = 0;    // 0..7: K J T E S N B R
  uint8_t reference = 0;      // 0 built-in, 1 user-set
  double reference_value = 0, upper_upper = 0, upper = 0, lower = 0, lower_lower = 0;
  double k = 1, b = 0;
};

// 43 bytes per record: header, channel index, states, sensor type, reference code, then the
// seven values as IEEE singles, least significant byte first.
std::string MakeAlarmFile(const std::vector<AlarmRecord>& records);

// A plausible alarm history: record i at start + i * step_s, on channel i mod (modules * 8)
// (channel 1 when there are no modules), walking through the state codes the instrument uses.
std::vector<AlarmRecord> SampleAlarms(const RecordTime& start, int step_s, int count, int modules);

// Writes the bytes to the file, replacing it; false with a reason in *error on failure.
bool WriteBytes(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace tcs::sim
