// Calendar times of the instrument's files: parsing, stepping and the 11-byte record header.
#pragma once

#include <cstdint>
#include <string>

#include "import/record_format.h"

namespace tcs::sim {

// The header's time fields, as the import reads them.
using RecordTime = tcs::RecordTime;

// "yyyy-mm-dd hh:mm:ss" (single-digit fields allowed); false for any other text or a date that
// does not exist.
bool ParseRecordTime(const std::string& text, RecordTime* out);

// The time s seconds later (earlier when negative), by the plain calendar: no time zones.
RecordTime AddSeconds(const RecordTime& t, long long s);

// The record header: the 4 tag bytes (most significant first), the year as two bytes most
// significant first, then month, day, hour, minute and second as one binary byte each.
std::string RecordHeader(uint32_t tag, const RecordTime& t);

}  // namespace tcs::sim
