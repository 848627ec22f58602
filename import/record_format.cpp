// Decoding of the record header and of record files' readings, from bytes to texts.
#include "import/record_format.h"

#include <cmath>

#include "link/device_float.h"
#include "link/frame.h"
#include "support/civil_days.h"
#include "support/format.h"

namespace tcs {

namespace {

// FormatPlaces(v, places) for the values a decoded reading holds: v is the double nearest a
// decimal with at most four places, so |v| x 10000 rounds to that decimal's digits exactly
// below 10^9, and the rounding to `places` runs on 64-bit integers. Larger values take the
// general formatter.
int64_t ReadingText(double v, int places, std::string* out) {
  // The fast path takes only one or two decimals and magnitudes below 10^9; anything else, NaN
  // included (the negated comparison is true for it), goes to FormatPlaces and gets no key.
  const double magnitude = std::fabs(v);
  if (!(magnitude < 1e9) || (places != 1 && places != 2)) {
    *out = FormatPlaces(v, places);
    return kNoReadingKey;
  }
  // Example: v = -23.4567 with places 2 gives scaled 234567, rounded (234567 + 50) / 100 = 2346,
  // the text "-23.46" and the key -2346. With places 1 it gives (234567 + 500) / 1000 = 235 and
  // "-23.5". Halves round away from zero.
  const uint64_t scaled = static_cast<uint64_t>(std::llround(magnitude * 10000.0));
  const uint64_t divisor = places == 2 ? 100 : 1000;
  const uint64_t unit = places == 2 ? 100 : 10;
  const uint64_t rounded = (scaled + divisor / 2) / divisor;
  char buffer[32];
  char* end = buffer + sizeof buffer;
  char* at = end;
  uint64_t decimals = rounded % unit;
  // Digits are written backwards from the end of the buffer: first the decimals, least significant
  // first, then the point.
  for (int i = 0; i < places; ++i, decimals /= 10) *--at = static_cast<char>('0' + decimals % 10);
  *--at = '.';
  uint64_t whole = rounded / unit;
  do {
    *--at = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  // A value that rounds to zero gets no sign, so -0.004 with two decimals gives "0.00" and the key
  // 0, never "-0.00".
  const bool negative = v < 0 && rounded != 0;
  if (negative) *--at = '-';
  out->assign(at, end);  // keeps the string's storage
  return negative ? -static_cast<int64_t>(rounded) : static_cast<int64_t>(rounded);
}

double StoredValue(const uint8_t* p) {
  // The four bytes are little-endian: p[0] is the least significant.
  const uint32_t bits = (static_cast<uint32_t>(p[3]) << 24) | (static_cast<uint32_t>(p[2]) << 16) |
                        (static_cast<uint32_t>(p[1]) << 8) | p[0];
  return DecodeDeviceFloatBits(bits);
}

// Decimal digits of v (0..99) as two characters.
void AppendTwo(int v, std::string* out) {
  // Values outside 0..99 take ZeroPad, so 123 stays "123" and -5 stays "-5".
  if (v >= 0 && v < 100) {
    out->push_back(static_cast<char>('0' + v / 10));
    out->push_back(static_cast<char>('0' + v % 10));
  } else {
    *out += ZeroPad(std::to_string(v), 2);
  }
}

}  // namespace

bool IsValidRecordTime(const RecordTime& t) {
  // The month is checked first so that DaysInMonth is only asked about months 1..12.
  if (t.month < 1 || t.month > 12 || t.day < 1) return false;
  return t.day <= DaysInMonth(t.year, t.month) && t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 &&
         t.second >= 0 && t.second < 60;
}

std::string ZeroPad(const std::string& text, size_t width) {
  if (text.size() >= width) return text;
  return std::string(width - text.size(), '0') + text;
}

RecordHeader DecodeRecordHeader(const uint8_t* p) {
  RecordHeader h;
  for (int i = 0; i < 4; ++i) h.tag[i] = p[i];
  // The year is big-endian in bytes 4 and 5, so any value from 0 to 65535 can come back.
  h.year = (p[4] << 8) | p[5];
  h.month = p[6];
  h.day = p[7];
  h.hour = p[8];
  h.minute = p[9];
  h.second = p[10];
  return h;
}

void EncodeRecordHeader(const RecordHeader& h, uint8_t* p) {
  for (int i = 0; i < 4; ++i) p[i] = h.tag[i];
  // Only the year's low 16 bits are kept, so a header round-trips only for years 0..65535.
  p[4] = static_cast<uint8_t>((h.year >> 8) & 0xFF);
  p[5] = static_cast<uint8_t>(h.year & 0xFF);
  p[6] = static_cast<uint8_t>(h.month);
  p[7] = static_cast<uint8_t>(h.day);
  p[8] = static_cast<uint8_t>(h.hour);
  p[9] = static_cast<uint8_t>(h.minute);
  p[10] = static_cast<uint8_t>(h.second);
}

std::string RecordTimeText(const RecordHeader& h) {
  std::string text;
  RecordTimeText(h, &text);
  return text;
}

void RecordTimeText(const RecordHeader& h, std::string* out) {
  out->clear();
  *out += std::to_string(h.year);
  out->push_back('-');
  AppendTwo(h.month, out);
  out->push_back('-');
  AppendTwo(h.day, out);
  out->push_back(' ');
  AppendTwo(h.hour, out);
  out->push_back(':');
  AppendTwo(h.minute, out);
  out->push_back(':');
  AppendTwo(h.second, out);
}

std::string StoredFloatText(const uint8_t* p) {
  std::string text;
  text.reserve(8);
  // Going from p[3] down to p[0] writes the most significant byte first.
  for (int i = 3; i >= 0; --i) AppendHexByte(p[i], &text);
  return text;
}

std::string StoredValueText(const uint8_t* p, int places) {
  std::string text;
  ReadingText(StoredValue(p), places, &text);
  return text;
}

void DecodeRecord(const uint8_t* p, int channels, int places, DecodedRecord* out) {
  const RecordHeader header = DecodeRecordHeader(p);
  out->tag.clear();
  for (uint8_t byte : header.tag) AppendHexByte(byte, &out->tag);
  RecordTimeText(header, &out->time);
  // Clamping to 0..64 bounds the read: 11 header bytes plus 64 × 4 reading bytes is exactly the
  // 267-byte record.
  const int read = channels < 0 ? 0 : (channels > kRecordChannels ? kRecordChannels : channels);
  out->readings.resize(static_cast<size_t>(read));
  out->keys.resize(static_cast<size_t>(read));
  for (int c = 0; c < read; ++c) {
    out->keys[static_cast<size_t>(c)] =
        ReadingText(StoredValue(p + kRecordHeaderSize + 4 * static_cast<size_t>(c)), places,
                    &out->readings[static_cast<size_t>(c)]);
  }
}

std::string IndataLine(const DecodedRecord& record) {
  std::string line;
  IndataLine(record, &line);
  return line;
}

void IndataLine(const DecodedRecord& record, std::string* out) {
  std::string& line = *out;
  line.clear();
  // The reservation assumes about eight characters per reading; longer texts only make the string
  // grow.
  line.reserve(record.tag.size() + record.time.size() + 2 + record.readings.size() * 8);
  line += record.tag;
  line += ',';
  line += record.time;
  line += ',';
  // The last reading is also followed by a comma, so a line with readings always ends in ",".
  for (const std::string& reading : record.readings) {
    line += reading;
    line += ',';
  }
}

}  // namespace tcs
