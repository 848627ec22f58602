// Decoding alarm records into lines and writing them to the "warning" log.
#include "import/alarm_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "import/record_format.h"
#include "support/app_dir.h"
#include "support/codepage.h"
#include "support/errno_text.h"
#include "support/log.h"
#include "support/log_names.h"

namespace tcs {

std::string AlarmStateText(int code) {
  // Code 0 and every code not listed fall to the default text.
  switch (code) {
    case 0x2:
      return "超下限";
    case 0x3:
      return "超下下限";
    case 0x4:
      return "超上限";
    case 0xC:
      return "超上上限";
    case 0xF:
      return "设备关机";
    default:
      return "正常状态";
  }
}

std::string SensorTypeText(int code) {
  static const char* const kTypes[] = {"K型", "J型", "T型", "E型", "S型", "N型", "B型", "R型"};
  // Codes 0 to 7 index the table; any other code, negative ones included, is shown in brackets.
  if (code >= 0 && code < 8) return kTypes[code];
  return "未知(" + std::to_string(code) + ")";
}

std::string ReferenceText(int code) {
  if (code == 0) return "内置";
  if (code == 1) return "自定义";
  return "未知(" + std::to_string(code) + ")";
}

std::string AlarmLine(const uint8_t* p) {
  // Layout read here: the time header, byte 11 the channel index (shown plus one), and byte 12 two
  // state nibbles, high nibble first. Byte 13 is the sensor type, byte 14 the reference, then
  // seven 4-byte values from byte 15.
  const RecordHeader header = DecodeRecordHeader(p);
  std::string line = RecordTimeText(header);
  line += "; 通道:" + std::to_string(p[11] + 1);
  line += "; 报警信息:" + AlarmStateText(p[12] >> 4) + ">>>" + AlarmStateText(p[12] & 0x0F);
  line += "; 热电阻类型:" + SensorTypeText(p[13]);
  line += "; 参考端:" + ReferenceText(p[14]);
  static const char* const kValues[] = {
      "参考端值:", "上上限:", "上限:", "下限:", "下下限:", "修正值K:", "修正值B:"};
  for (size_t i = 0; i < 7; ++i) {
    line += "; ";
    line += kValues[i];
    // Value i starts at byte 15 + 4i; i = 6 covers bytes 39 to 42, the last four of the 43.
    line += StoredValueText(p + 15 + 4 * i, 2);
  }
  return line;
}

bool IsValidAlarmRecord(const uint8_t* p) {
  const auto known_state = [](int code) {
    return code == 0x0 || code == 0x2 || code == 0x3 || code == 0x4 || code == 0xC || code == 0xF;
  };
  // Code 0 is accepted as a known state, though AlarmStateText gives it the default text.
  return IsValidRecordTime(DecodeRecordHeader(p)) && p[11] < 64 && known_state(p[12] >> 4) &&
         known_state(p[12] & 0x0F);
}

bool IsAlarmFileName(const std::string& path) {
  // Only the part after the last '/' is tested, so "ALARMS/x.bin" is judged by "x.bin".
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  static const char kAlarm[] = "ALARM";
  if (name.size() < sizeof kAlarm - 1) return false;
  for (size_t i = 0; i + 1 < sizeof kAlarm; ++i) {
    // Lower-case ASCII letters are folded to upper case byte by byte, and only the first five
    // characters are compared, so "alarm.bin" and "Alarm_2.dat" both match.
    const char c =
        name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
    if (c != kAlarm[i]) return false;
  }
  return true;
}

bool IsAlarmFileByContent(uint64_t size, const uint8_t* head, size_t head_size) {
  // The size must be a nonzero whole number of 43-byte records.
  if (size == 0 || size % kAlarmRecordSize != 0) return false;
  // Most of the first alarm records are alarms.
  size_t sampled = 0, alarms = 0;
  // Samples at most 8 records, stopping at the end of head or of the file, whichever comes first.
  for (size_t at = 0; sampled < kAlarmSampleRecords && at + kAlarmRecordSize <= head_size &&
                      at + kAlarmRecordSize <= size;
       at += kAlarmRecordSize, ++sampled) {
    if (IsValidAlarmRecord(head + at)) ++alarms;
  }
  // A strict majority is needed: 5 valid of 8 passes, 4 of 8 fails.
  if (sampled == 0 || alarms * 2 <= sampled) return false;
  // A size that is not a multiple of 267 cannot be a record file, so the alarm sample decides.
  if (size % kRecordSize != 0) return true;
  // Whole records of both sizes: a record file is one whose first records have valid times.
  size_t records = 0, timed = 0;
  // Reached only when the size fits both record sizes, such as 11481 bytes (267 alarm records or
  // 43 record-file records).
  for (size_t at = 0; records < kAlarmSampleRecords && at + kRecordSize <= head_size;
       at += kRecordSize, ++records) {
    if (IsValidRecordTime(DecodeRecordHeader(head + at))) ++timed;
  }
  // The file is an alarm file when at most half of the sampled records have a valid time. With no
  // whole 267-byte record in head, 0 <= 0 also makes it an alarm file.
  return timed * 2 <= records;
}

// For example, numbers {3, 17, 40} with count 12 give "第 3、17、40 条等".
std::string RecordNumbersText(const std::vector<long long>& numbers, long long count) {
  std::string text = "第 ";
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) text += "、";
    text += std::to_string(numbers[i]);
  }
  text += " 条";
  if (count > static_cast<long long>(numbers.size())) text += "等";
  return text;
}

namespace {

// The texts of every line of the "warning" logs under the program folder, without their time
// stamps, as the files hold them (code page 936).
std::unordered_set<std::string> WarningLogTexts(const std::string& app_dir) {
  namespace fs = std::filesystem;
  std::unordered_set<std::string> texts;
  const fs::path root(app_dir + "Log");
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return texts;
  static const std::string kEnd = "__warning.log";
  // The error_code overloads keep iteration errors from throwing inside the loop; ec is checked
  // after it ends.
  fs::recursive_directory_iterator it(root, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Only files whose names end in "__warning.log" and are longer than that suffix are read.
    if (name.size() <= kEnd.size() ||
        name.compare(name.size() - kEnd.size(), kEnd.size(), kEnd) != 0)
      continue;
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    std::ifstream file(it->path(), std::ios::binary);
    if (!file.is_open()) {
      throw ImportError("无法打开报警日志 " + it->path().string() + "：" + ErrnoText(errno));
    }
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) throw ImportError("无法读取报警日志 " + it->path().string());
    // "[yyyy-mm-dd hh:mm:ss:zzz] " (26 bytes), the text, CR LF.
    size_t start = 0;
    for (size_t stop; (stop = bytes.find("\r\n", start)) != std::string::npos; start = stop + 2) {
      // A line counts only when it has at least 26 bytes, '[' first and a space at byte 25. The
      // text after that prefix is kept, so matching ignores time stamps.
      if (stop - start >= 26 && bytes[start] == '[' && bytes[start + 25] == ' ') {
        texts.insert(bytes.substr(start + 26, stop - start - 26));
      }
    }
  }
  if (ec) throw ImportError("无法列出报警日志的文件夹 " + root.string() + "：" + ec.message());
  return texts;
}

}  // namespace

AlarmConversion warningFilein(const std::string& path, const std::atomic<bool>* stop,
                              const SourceOpener& open) {
  AlarmConversion result;
  std::vector<std::string> lines;
  {
    // A given opener replaces the file source, so any ByteSource can be converted.
    std::unique_ptr<ByteSource> source = open ? open(path) : OpenFileSource(path);
    const uint64_t size = source->Size();
    RecordReader records(*source, path, kAlarmRecordSize);
    result.records = static_cast<long long>(records.Count());
    // Bytes but no whole record are refused. An empty file goes on with zero records and ends
    // kDone with nothing written.
    if (size > 0 && result.records == 0) {
      result.end = AlarmConversion::kRefused;
      result.reason = "文件只有 " + std::to_string(size) + " 字节,不足一条报警记录(" +
                      std::to_string(kAlarmRecordSize) + " 字节)";
      return result;
    }
    long long number = 0;
    while (!records.AtEnd()) {
      // Checked before each record; lines are only collected here, so returning writes nothing.
      if (stop != nullptr && stop->load()) {
        result.end = AlarmConversion::kStopped;
        return result;
      }
      const uint8_t* bytes = records.Next();
      ++number;
      if (IsValidAlarmRecord(bytes)) {
        lines.push_back(AlarmLine(bytes));
        continue;
      }
      ++result.invalid;
      // Numbers count from 1 in file order. invalid counts every bad record, but only the first
      // kNumbersShown numbers are kept.
      if (result.first_invalid.size() < kNumbersShown) result.first_invalid.push_back(number);
      // The refusal can come in the middle of the file: with 10 records, the sixth invalid one
      // refuses it.
      if (result.invalid * 2 > result.records) {
        result.end = AlarmConversion::kRefused;
        result.reason = "共 " + std::to_string(result.records) +
                        " 条记录,超过半数的时间、通道或报警状态不可能是报警记录";
        return result;
      }
    }
  }
  // With no valid line, the logs are not read.
  if (lines.empty()) return result;
  // The logs are read once, after the whole file has been checked. They hold code page 936 bytes,
  // so each UTF-8 line is converted before the lookup.
  const std::unordered_set<std::string> logged = WarningLogTexts(AppDir());
  LogBatch warning(kAlarmLineLog);
  for (const std::string& line : lines) {
    if (logged.count(Utf8ToCp936(line)) > 0) {
      ++result.already;
    } else {
      warning.Add(line);
      ++result.written;
    }
  }
  // Lines reach the log only here, after every line has been checked against the existing logs.
  warning.Flush();
  return result;
}

std::string AlarmDoneText(const std::string& app_dir, const AlarmConversion& c,
                          const LocalTime& day) {
  std::string text;
  // When every valid line was already present and none is new, the box points at the Log folder;
  // otherwise it names the day's log folder and file.
  if (c.written == 0 && c.already > 0) {
    text = "报警文件处理完成：文件中的 " + std::to_string(c.already) +
           " 条报警记录都已在报警日志中,未重复写入,请在'" + app_dir +
           "Log'目录下的warning日志文件中查看";
  } else {
    text = "报警文件处理完成,请在'" + LogFolder(app_dir, day) + "'目录下查看生成的" +
           LogFileName(kAlarmLineLog, day) + "文件";
    if (c.records == 0) {
      text += "\n文件中没有报警记录,未写入任何内容。";
    } else {
      text += "\n已写入 " + std::to_string(c.written) + " 条报警记录。";
      if (c.already > 0) {
        text += "\n另有 " + std::to_string(c.already) + " 条报警记录已在报警日志中,未重复写入。";
      }
    }
  }
  // Skipped records are added to either text.
  if (c.invalid > 0) {
    text += "\n已跳过 " + std::to_string(c.invalid) + " 条无效的报警记录(" +
            RecordNumbersText(c.first_invalid, c.invalid) + ")。";
  }
  return text;
}

std::string AlarmRefusedText(const std::string& path, const AlarmConversion& c) {
  return "文件 " + path + " 不是报警文件,未写入任何内容。\n原因: " + c.reason;
}

}  // namespace tcs
