// A test set-up: the settings an engineer uses again for the same kind of unit, kept under a
// name (the channel table, the stability rule, the interval and the report fields that repeat).
#pragma once

#include <string>

#include "channels/channel_table.h"
#include "channels/heat_run.h"
#include "reports/company_info.h"

namespace tcs {

constexpr int kMaxSetupNameChars = 40;  // counted in characters (UTF-8 code points)
// The interval box takes up to three digits of seconds or of minutes.
constexpr int kMaxIntervalCount = 999;

// The bench options (store/bench_options.h) that carry the window's choices over a restart: the
// set-up chosen or saved last (its name; a test starting keeps it), the interval box in ms and
// the channel list's 操作人员.
constexpr char kLastSetupOption[] = "last_setup";
constexpr char kIntervalOption[] = "interval_ms";
constexpr char kOperatorOption[] = "operator";

struct TestSetup {
  std::string name;  // e.g. "YE3-132M 温升"
  ChannelTable channels;
  // The rate window, the stability threshold and the final readings' count; the alarm beep
  // is the bench's own and is not part of a set-up (it stays false here).
  HeatRunSettings heat_run;
  int interval_ms = 1000;  // the interval box: whole seconds 0 ... 999 or whole minutes 1 ... 999
  CompanyInfo company;
  std::string operator_name;  // the channel list's 操作人员
  std::string test_device;    // the channel list's 测试设备
  std::string unit_model;     // the unit under test's model

  bool operator==(const TestSetup& other) const;
  bool operator!=(const TestSetup& other) const { return !(*this == other); }
};

// Why a set-up cannot be called `name` (empty, more than 40 characters, a path character
// / \ : * ? " < > |, a control character, not UTF-8, blanks at either end); empty when it can.
std::string SetupNameProblem(const std::string& name);
// Why the interval box cannot show this interval; empty when it can.
std::string IntervalProblem(int interval_ms);
// Why a report field (company line, operator ...) cannot be taken: a line break or another
// control character, not UTF-8; empty when it can.
std::string SetupTextProblem(const std::string& text);
// A rise limit below 0 (or not a finite number), with its channel in *channel (when not null);
// empty when every limit can be taken.
std::string RiseLimitProblem(const ChannelTable& table, int* channel);
// The first problem of the whole set-up (its name, channel table, stability rule, final
// readings, interval, texts), said with the field it is in; empty when it is fine.
std::string SetupProblem(const TestSetup& setup);

// The interval in the box's terms: whole minutes where it is some (and not 0), else seconds.
// *unit_index 0 "秒钟", 1 "分钟"; *count the number typed.
void IntervalForBox(int interval_ms, int* count, int* unit_index);

}  // namespace tcs
