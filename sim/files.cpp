// The instrument's files.
#include "sim/files.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "sim/value_model.h"

namespace tcs::sim {

std::string MakeRecordFile(const SimOptions& values, const RecordTime& start, int step_s,
                           int count) {
  ValueModel model(values);
  std::string out;
  // A negative count reserves nothing, and the loop does not run, so the result is empty.
  out.reserve(kRecordSize * static_cast<size_t>(count > 0 ? count : 0));
  for (int i = 0; i < count; ++i) {
    // Record i (from 0) gets tag i+1 and time start plus i*step_s. Each record carries 64 encoded
    // values from model.Value, whatever the module count.
    out += RecordHeader(static_cast<uint32_t>(i + 1),
                        AddSeconds(start, static_cast<long long>(i) * step_s));
    for (int c = 0; c < 64; ++c) out += EncodeDeviceFloat(model.Value(c, i));
  }
  return out;
}

std::string MakeInformationFile(int modules, int decimals_code) {
  std::string out(kInformationSize, '\0');
  // Only the module count at offset 13 and the decimals code at offset 14 are set, each cut to its
  // low byte; every other byte stays 0.
  out[13] = static_cast<char>(modules & 0xFF);
  out[14] = static_cast<char>(decimals_code & 0xFF);
  return out;
}

std::string MakeAlarmFile(const std::vector<AlarmRecord>& records) {
  std::string out;
  out.reserve(records.size() * kAlarmRecordSize);
  for (const AlarmRecord& r : records) {
    out += RecordHeader(r.tag, r.time);
    for (uint8_t byte : {r.channel_index, r.states, r.sensor_type, r.reference}) {
      out.push_back(static_cast<char>(byte));
    }
    for (double v : {r.reference_value, r.upper_upper, r.upper, r.lower, r.lower_lower, r.k, r.b}) {
      out += EncodeDeviceFloat(v);
    }
  }
  return out;
}

std::vector<AlarmRecord> SampleAlarms(const RecordTime& start, int step_s, int count, int modules) {
  // Normal → upper → upper-upper → upper → normal → lower → lower-lower → lower → off.
  static const uint8_t kStates[] = {0x04, 0x4C, 0xC4, 0x40, 0x02, 0x23, 0x32, 0x20, 0x0F};
  // With 0 modules, one channel is used, so i % channels never divides by zero.
  const int channels = modules > 0 ? modules * 8 : 1;
  std::vector<AlarmRecord> out;
  for (int i = 0; i < count; ++i) {
    AlarmRecord r;
    r.tag = static_cast<uint32_t>(i + 1);
    r.time = AddSeconds(start, static_cast<long long>(i) * step_s);
    r.channel_index = static_cast<uint8_t>(i % channels);
    // sizeof of a byte array is its element count, so the nine states repeat every nine records.
    r.states = kStates[i % (sizeof kStates)];
    // The sensor type is the channel's module number modulo 8: channel 19 is module 2, so its type
    // is 2.
    r.sensor_type = static_cast<uint8_t>(r.channel_index / 8 % 8);
    r.reference = static_cast<uint8_t>(i % 2);
    r.reference_value = 25.0;
    r.upper_upper = 100.0;
    r.upper = 80.0;
    r.lower = 10.0;
    r.lower_lower = -10.0;
    r.k = 1.0;
    r.b = 0.5;
    out.push_back(r);
  }
  return out;
}

bool WriteBytes(const std::string& path, const std::string& bytes, std::string* error) {
  // trunc empties an existing file of that name before writing.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  // Closing flushes the buffer, so the state is checked after close to catch a failed write as
  // well as a failed flush.
  if (!file) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace tcs::sim
