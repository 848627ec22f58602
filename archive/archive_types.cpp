// The report fields by number and column, and the duration of an archived test.
#include "archive/archive_types.h"

#include "support/civil_days.h"
#include "support/format.h"

namespace tcs {

namespace {
// Indexed by field number: entry k is the table column of Field(k), so this order must follow the
// switch in Field.
const char* const kReportFieldColumns[ReportFields::kCount] = {
    "report_number", "product_number", "product_model",       "manufacturer",
    "operator_name", "test_info",      "test_time",           "test_device",
    "ambient_temperature", "ambient_humidity"};


// Days times 86400 plus the time of day (01:02:03 adds 3723), so only the difference of two
// results means anything. False when the text is not a date-time.
bool Seconds(const std::string& text, long long* s) {
  LocalTime t;
  if (!ParseDateTime(text, &t)) return false;
  *s = DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  return true;
}
}  // namespace

// Goes through the const overload's mapping, so the two overloads cannot disagree.
std::string& ReportFields::Field(int k) {
  return const_cast<std::string&>(static_cast<const ReportFields*>(this)->Field(k));
}

// Any k outside 0..8, negative ones included, falls to ambient_humidity.
const std::string& ReportFields::Field(int k) const {
  switch (k) {
    case 0: return report_number;
    case 1: return product_number;
    case 2: return product_model;
    case 3: return manufacturer;
    case 4: return operator_name;
    case 5: return test_info;
    case 6: return test_time;
    case 7: return test_device;
    case 8: return ambient_temperature;
    default: return ambient_humidity;
  }
}

// Out of range gives an empty name instead of reading past the table.
const char* ReportFields::Column(int k) { return k >= 0 && k < kCount ? kReportFieldColumns[k] : ""; }

bool operator==(const ReportFields& a, const ReportFields& b) {
  for (int k = 0; k < ReportFields::kCount; ++k) {
    if (a.Field(k) != b.Field(k)) return false;
  }
  return true;
}

long long ArchivedTest::DurationSeconds() const {
  long long a = 0, b = 0;
  // 0 when either time fails to parse or the end lies before the start.
  if (!Seconds(started, &a) || !Seconds(ended, &b) || b < a) return 0;
  return b - a;
}

}  // namespace tcs
