// What the acquisition thread shows, as changes that the window carries out on its own thread.
#pragma once

#include <string>
#include <vector>

#include "channels/alarm_monitor.h"

namespace tcs {

class ChannelConfigBox;

struct ViewChange {
  enum Kind {
    kStatusPanel,      // stat1 panel `a` := text
    kStatusLabel,      // lbl2 := text
    kStartEnabled,     // btn6 enabled := (a != 0)
    kStopEnabled,      // btn7 enabled := (a != 0)
    kChannelListCell,  // std1 cell (column a, row b) := text
    kDataHeading,      // std2 column a: width b, heading cell (a, 0) := text
    kDataCell,         // std2 cell (column a, row b) := text
    kDataRowsAtLeast,  // std2 row count := a when it has fewer rows; rows 1..b are in newdata
    kValueMapCell,     // std3 cell (column a, row b) := text
    kShowWay,          // showway(channel count a, rebuild b)
    kMessage,          // a message box ("提示") with text; applied once the user has closed it
    kNotice,           // the same box, left open: the test goes on while it is shown; a != 0:
                       // the instrument's, which takes the place of its previous one still open
    kTestReportFields, // std1's report fields are kept with the running test (a != 0: it ended)
    kStoreWait,        // status bar: readings waiting for the database := text ("" none)
    kValueMapAlarm,    // std3: channel a's (0-based) value cell in alarm := (b != 0)
    kDataAlarm,        // std2 cell (column a, row b) is a reading in alarm
    kAlarmLines,       // the alarm list: the lines in `alarms` added (in order)
    kAlarmCount,       // status bar: active alarms := text ("报警 3"; "" none)
    kTestStable,       // status bar: "稳定于 hh:mm:ss" := text ("" not stable)
    kChannelHeat,      // std1 row b (a channel row): the rise, rate and "稳定" := text
    kAlarmBeep,        // a beep: a channel entered an alarm (or the instrument was lost)
    // The instrument's connection: a != 0 lost during the test (the value map keeps the last
    // readings, taken at text, "yyyy-mm-dd hh:mm:ss" or "" when none came); a == 0 readings
    // come again.
    kInstrumentLost,
    kDataGap,          // std2 row b is the first reading after a lost connection; text says when
  };
  Kind kind;
  int a = 0;
  int b = 0;
  std::string text;
  std::vector<AlarmEvent> alarms = {};  // kAlarmLines only
};

class AcquisitionView {
 public:
  virtual ~AcquisitionView() = default;
  // Carries out the changes on the window's thread in the order given and returns only once
  // every one has been applied. Called from the acquisition thread.
  virtual void Apply(const std::vector<ViewChange>& changes) = 0;
  // Where the window publishes the channel table and the heat-run settings for the running
  // test; null when there is none (every channel unnamed, without limits). Read from the
  // acquisition thread at each cycle.
  virtual const ChannelConfigBox* ChannelConfig() const { return nullptr; }
};

}  // namespace tcs
