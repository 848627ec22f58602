// Decoding alarm records into lines and writing them to the "warning" log.
#include "import/alarm_file.h"

#include <memory>

#include "import/record_format.h"
#include "support/log.h"

namespace tcs {

std::string AlarmStateText(int code) {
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
  if (code >= 0 && code < 8) return kTypes[code];
  return "未知(" + std::to_string(code) + ")";
}

std::string ReferenceText(int code) {
  if (code == 0) return "内置";
  if (code == 1) return "自定义";
  return "未知(" + std::to_string(code) + ")";
}

std::string AlarmLine(const uint8_t* p) {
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
    line += StoredValueText(p + 15 + 4 * i, 2);
  }
  return line;
}

bool warningFilein(const std::string& path, const std::atomic<bool>* stop,
                   const SourceOpener& open) {
  std::unique_ptr<ByteSource> source = open ? open(path) : OpenFileSource(path);
  RecordReader records(*source, path, kAlarmRecordSize);
  while (!records.AtEnd()) {
    if (stop != nullptr && stop->load()) return false;
    WriteLog(AlarmLine(records.Next()), "warning");
  }
  return true;
}

std::string AlarmDoneText(const std::string& app_dir) { return AlarmDoneText(app_dir, Now()); }

std::string AlarmDoneText(const std::string& app_dir, const LocalTime& day) {
  return "报警文件处理完成,请在'" + LogFolder(app_dir, day) + "'目录下查看生成的" +
         LogFileName("warning", day) + "文件";
}

}  // namespace tcs
