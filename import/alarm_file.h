// The instrument's alarm files: each 43-byte record becomes one readable line of the
// "warning" log, once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// Whether the 43 bytes at p can be an alarm of the instrument: a time that can be one
// (IsValidRecordTime), a channel index 0..63 (channels 1..64), and both state codes among
// those the instrument writes (0, 2, 3, 4, C, F).
bool IsValidAlarmRecord(const uint8_t* p);

// The name of the instrument's alarm file: a file name (not a folder's) that begins with
// "ALARM" in any letter case, such as ALARM.BIN.
bool IsAlarmFileName(const std::string& path);

// The first bytes that IsAlarmFileByContent looks at: 8 records of a record file, which hold
// the first 49 alarm records.
constexpr size_t kAlarmHeadBytes = 8 * 267;
constexpr size_t kAlarmSampleRecords = 8;

// Whether a file that its name does not place is an alarm file rather than a record file, from
// its size and its first bytes (head, up to kAlarmHeadBytes): its length is whole 43-byte
// records; most of its first alarm records (up to 8) pass IsValidAlarmRecord; and when its
// length is whole 267-byte records too, most of its first records read as a record file (up to
// 8) do not have a valid time. An empty file is not an alarm file.
bool IsAlarmFileByContent(uint64_t size, const uint8_t* head, size_t head_size);

// How a conversion ended.
struct AlarmConversion {
  enum End {
    kDone,     // the file's valid lines are in the "warning" log (written now or before)
    kStopped,  // *stop was set: no line was written
    kRefused,  // not an alarm file: no line was written
  };
  End end = kDone;
  long long records = 0;  // whole 43-byte records in the file
  long long written = 0;  // lines written now
  long long already = 0;  // lines that a "warning" log held already: not written again
  long long invalid = 0;  // records that cannot be alarms (IsValidAlarmRecord), skipped
  std::vector<long long> first_invalid;  // the numbers (from 1) of the first few of them
  std::string reason;                    // kRefused: why, for the user
};

// Converts the file: every whole record is checked first (IsValidAlarmRecord). A file of
// which most records fail, or that holds some bytes but no whole record, is refused. Otherwise
// the line of each valid record goes, in file order, to today's "warning" log, unless a
// "warning" log under AppDir() holds that line already (an earlier conversion of this file,
// or of an older copy of it): converting a file again writes only its new alarms. Nothing is
// written before the whole file has been read; a stop (*stop set between two records) writes
// nothing. Throws ImportError when the file cannot be opened or read, or a "warning" log
// cannot be read.
AlarmConversion warningFilein(const std::string& path, const std::atomic<bool>* stop = nullptr,
                              const SourceOpener& open = {});

// The box shown after a conversion: the folder and the name of today's "warning" log file,
// then what was written, what was there already and what was skipped.
std::string AlarmDoneText(const std::string& app_dir, const AlarmConversion& conversion);
std::string AlarmDoneText(const std::string& app_dir, const AlarmConversion& conversion,
                          const LocalTime& day);
// The box of a refused file: its name and the reason; nothing was written.
std::string AlarmRefusedText(const std::string& path, const AlarmConversion& conversion);

// "第 3、17、40 条" of the numbers given, "等" after them when there are more than shown.
std::string RecordNumbersText(const std::vector<long long>& numbers, long long count);
// How many record numbers the outcomes keep for the messages.
constexpr size_t kNumbersShown = 5;

}  // namespace tcs
