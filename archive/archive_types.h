// What the test archive keeps of a test besides its readings: start and end, the instrument's
// configuration and identity, and the report fields of the channel list.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "channels/channel_table.h"
#include "channels/heat_run.h"

namespace tcs {

// The report fields of the channel list std1 (column 1, rows 0 to 9).
struct ReportFields {
  std::string report_number;        // row 0 报告编号
  std::string product_number;       // row 1 产品编号
  std::string product_model;        // row 2 产品型号
  std::string manufacturer;         // row 3 生产厂家
  std::string operator_name;        // row 4 操作人员
  std::string test_info;            // row 5 测试信息
  std::string test_time;            // row 6 测试时间
  std::string test_device;          // row 7 测试设备
  std::string ambient_temperature;  // row 8 环境温度
  std::string ambient_humidity;     // row 9 环境湿度

  static constexpr int kCount = 10;
  // Field k (0..9) is the channel list's row k; the table column of field k.
  std::string& Field(int k);
  const std::string& Field(int k) const;
  static const char* Column(int k);
};

bool operator==(const ReportFields& a, const ReportFields& b);

// The unit under test as the heat-run result states it, in fields of its own: the channel list's
// 产品编号 and 产品型号 hold what the instrument says of itself.
struct UnitUnderTest {
  std::string model;   // 被测产品型号
  std::string serial;  // 出厂编号
  std::string load;    // 负载/工况: the load or operating point
  bool operator==(const UnitUnderTest& other) const {
    return model == other.model && serial == other.serial && load == other.load;
  }
};

// What the connect phase knows when a test starts.
struct TestStart {
  std::string started;  // "yyyy-mm-dd hh:mm:ss"
  int module_count = 0;
  int decimals = 0;                          // 1 or 2
  std::array<std::string, 8> sensor_types;   // letter of module 1..8
  std::string instrument_number;             // identity read from the instrument: product number
  std::string instrument_model;              // and model
  // The channel table the test starts with, kept with it; none: the stored table's rows.
  std::optional<ChannelTable> channels = std::nullopt;
  UnitUnderTest unit = {};
  std::string setup_name = {};  // the test set-up it runs with; "" none
  // The stability rule and final readings it runs with; none: the stored settings.
  std::optional<HeatRunSettings> heat_run = std::nullopt;
  int interval_ms = 0;  // the cycle interval it runs with
};

// One test of the archive, or the latest one whose readings are still in newdata.
struct ArchivedTest {
  long long id = 0;
  // The latest test: its readings are the rows of newdata (it is archived when the next test
  // starts). Listed first.
  bool latest = false;
  std::string started;  // "yyyy-mm-dd hh:mm:ss"
  std::string ended;    // the stop, or the last reading when the end was not recorded
  long long rows = 0;
  // 0 when not known (a test kept from a database older than the archive: then the channels
  // are those with readings in its first row, rounded up to whole modules).
  int module_count = 0;
  int decimals = 0;  // 1 or 2; 0 when not known (values are then shown with up to 4 places)
  std::array<std::string, 8> sensor_types;
  std::string instrument_number;
  std::string instrument_model;
  ReportFields fields;
  UnitUnderTest unit;
  std::string setup_name;  // "" none (or kept by an older program)
  // The stability rule it ran with; none when kept by an older program.
  std::optional<HeatRunSettings> heat_run;
  int interval_ms = 0;  // 0 when not known

  int ChannelCount() const { return module_count * 8; }
  // Seconds from start to end; 0 when either is not a time.
  long long DurationSeconds() const;
};

}  // namespace tcs
