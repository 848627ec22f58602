// The instrument's record files: the 11-byte record header shared with the alarm files, the
// record time text, ZeroPad and the decoding of one 267-byte record into texts.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tcs {

constexpr size_t kRecordHeaderSize = 11;
constexpr size_t kRecordSize = 267;
constexpr int kRecordChannels = 64;

// Missing "0" characters in front of a text shorter than width; a longer text is unchanged.
std::string ZeroPad(const std::string& text, size_t width);

// The time fields of the record header, for the import and for the simulator that writes the
// files. In a header they are plain binary and nothing is range-checked.
struct RecordTime {
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Whether the fields can be a time: month 1..12, a day that the month has (29 February in leap
// years), hour below 24, minute and second below 60. Any year counts: an instrument whose clock
// was never set still writes its readings.
bool IsValidRecordTime(const RecordTime& t);

// The 11 bytes: 4 tag bytes, the year (most significant byte first), month, day, hour,
// minute, second as one byte each.
struct RecordHeader : RecordTime {
  uint8_t tag[4] = {0, 0, 0, 0};
};

// Reads the header from the first 11 bytes at p.
RecordHeader DecodeRecordHeader(const uint8_t* p);
// Writes the header into the 11 bytes at p: the year's low 16 bits, the low byte of the others.
void EncodeRecordHeader(const RecordHeader& header, uint8_t* p);
// "2023-05-06 10:20:30": the year unpadded, the other fields through ZeroPad(…, 2).
std::string RecordTimeText(const RecordHeader& header);
// The same text into *out, which keeps its storage.
void RecordTimeText(const RecordHeader& header, std::string* out);

// The DeviceFloat text of a value stored least significant byte first at p: the four bytes
// in reverse order as 8 upper-case hex digits (00 00 BC 41 gives "41BC0000").
std::string StoredFloatText(const uint8_t* p);
// The value at p decoded and written with `places` decimals ("0.0" or "0.00").
std::string StoredValueText(const uint8_t* p, int places);
// Decimals of the readings: 2 when PointCount is 2, otherwise 1.
inline int ReadingPlaces(int point_count) { return point_count == 2 ? 2 : 1; }
// Channels imported from each record: ModuleCount x 8, none for a count below 1. Above 64
// the count stands (the insert then names columns that do not exist); only 64 are read.
inline int UsedChannels(int module_count) { return module_count > 0 ? module_count * 8 : 0; }

// A reading text whose key is not known (one written by the general formatter).
constexpr int64_t kNoReadingKey = INT64_MIN;

// One record decoded into the texts it is stored and logged with.
struct DecodedRecord {
  std::string tag;                    // the tag bytes in file order as 8 upper-case hex digits
  std::string time;                   // RecordTimeText
  std::vector<std::string> readings;  // one per used channel (at most 64)
  // Per reading, its text as a whole number of its last decimal ("-23.50" is -2350), which
  // with the decimals tells the text; kNoReadingKey for the rare text made otherwise.
  std::vector<int64_t> keys;
};

// Decodes the 267 bytes at p: the header and the first min(channels, 64) readings. `out` is
// reused from record to record so that its texts keep their storage.
void DecodeRecord(const uint8_t* p, int channels, int places, DecodedRecord* out);

// The "indata" log line: tag, ",", time, ",", then each reading followed by ",".
std::string IndataLine(const DecodedRecord& record);
// The same line into *out, which keeps its storage from line to line.
void IndataLine(const DecodedRecord& record, std::string* out);

}  // namespace tcs
