// Fuzzes the record decoder: any bytes, cut into 267-byte records, decode without fault; the
// first byte chooses the channels and decimals. Each reading must equal the text decoding, and
// a time that passes the check has its fields in range.
#include <cstddef>
#include <cstdint>
#include <string>

#include "import/record_format.h"
#include "link/device_float.h"
#include "support/format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int channels = data[0] % 80;  // up to 10 modules: past 64 nothing more is read
  const int places = tcs::ReadingPlaces(data[0] >> 7 ? 2 : 1);
  ++data;
  --size;
  tcs::DecodedRecord record;
  for (size_t at = 0; at + tcs::kRecordSize <= size; at += tcs::kRecordSize) {
    tcs::DecodeRecord(data + at, channels, places, &record);
    const std::string line = tcs::IndataLine(record);
    if (line.size() < 26) __builtin_trap();  // tag, year 0 and padded fields
    // A valid time has two digits in every field after the year.
    if (tcs::IsValidRecordTime(tcs::DecodeRecordHeader(data + at)) &&
        record.time.size() != record.time.find('-') + 15) {
      __builtin_trap();
    }
    for (size_t c = 0; c < record.readings.size(); ++c) {
      const uint8_t* value = data + at + tcs::kRecordHeaderSize + 4 * c;
      const std::string text =
          tcs::FormatPlaces(tcs::DecodeDeviceFloat(tcs::StoredFloatText(value)), places);
      if (text != record.readings[c]) __builtin_trap();
    }
  }
  return 0;
}
