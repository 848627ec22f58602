// What the acquisition thread shows, as plain data: one result per measurement cycle and the few
// events between cycles. Where they go on screen is the window's (grids/cycle_cells.h maps them to
// the grids' cells). Depends on nothing but the alarm lines, so that the rooms that present it
// need nothing else of the acquisition.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "channels/alarm_monitor.h"

namespace tcs {

// One channel's reading of a cycle.
struct ChannelReading {
  int channel = 0;         // 0-based
  std::string value;       // the reading with the cycle's decimals ("25.3", "25.30")
  std::string statistics;  // maximum, minimum and mean since the start: "26.00,24.00,25.00"
};

// What one measurement cycle shows.
struct CycleResult {
  int cycle = 0;                         // 1-based
  std::string time;                      // when the readings came, "yyyy-mm-dd hh:mm:ss"
  int places = 1;                        // the readings' decimals (1 or 2)
  std::vector<ChannelReading> readings;  // the channels that came, in channel order

  // The first readings after the instrument was lost: they are live again, and `gap` says what
  // the row follows (InstrumentGapText).
  bool back = false;
  std::string gap;

  // Alarms and heat-run figures. The marks and texts come only when they changed.
  std::vector<std::pair<int, bool>> alarm_marks;  // (channel, in alarm): its latest reading's mark
  std::vector<int> readings_in_alarm;  // channels whose reading of this cycle is in alarm
  std::vector<std::pair<int, std::string>> heat;  // (channel, rise, rate and "稳定" text)
  bool beep = false;                              // a channel entered an alarm
  std::vector<AlarmEvent> alarm_lines;            // lines to add, in order
  std::optional<std::string> alarm_count;         // "报警 3" ("" none)
  std::optional<std::string> test_stable;         // "稳定于 hh:mm:ss" ("" not stable)

  // The cycle is taken (its row appears; false: its row could not be stored and the test ends).
  bool taken = false;
  int stored_through = 0;  // rows 1 .. this are in newdata; later ones wait in memory
};

// The events between cycles.
struct PortTried {  // a candidate port opened and is asked whether the instrument answers
  std::string path;
};
struct ConnectionState {  // the instrument answered, or the port failed or the connection was lost
  bool connected = false;
  const char* Text() const { return connected ? "连接成功" : "连接失败"; }
};
struct StatusText {  // the status line under the buttons
  std::string text;
};
struct ProductNumber {  // the instrument's identity, read when it connects
  std::string text;
};
struct ProductModel {
  std::string text;
};
struct ChannelHeadings {  // the module count is known: the data table's channel columns
  int channels = 0;
};
struct ShowWay {  // StartLiveChart(channels, rebuild): the chart for the test's channels
  int channels = 0;
  bool rebuild = false;
};
struct StopEnabled {};   // connected: the test can be stopped
struct StartEnabled {};  // the test has ended and its port is closed
struct Message {         // a box ("提示"), applied once the user has closed it
  std::string text;
};
struct Notice {  // the same box, left open: the test goes on while it is shown
  std::string text;
  bool instrument = false;  // the instrument's: it takes the place of its previous one still open
};
struct ReportFieldsKept {  // the channel list's report fields are kept with the running test
  bool test_ended = false;
};
struct StoreWait {  // the status bar's text of readings waiting for the database ("" none)
  std::string text;
};
struct InstrumentLost {      // during a test: the value map keeps the last readings, taken then
  std::string last_read_at;  // "yyyy-mm-dd hh:mm:ss", "" when none came
};
struct AlarmBeep {};
struct AlarmLines {
  std::vector<AlarmEvent> lines;
};

using ViewEvent =
    std::variant<CycleResult, PortTried, ConnectionState, StatusText, ProductNumber, ProductModel,
                 ChannelHeadings, ShowWay, StopEnabled, StartEnabled, Message, Notice,
                 ReportFieldsKept, StoreWait, InstrumentLost, AlarmBeep, AlarmLines>;

}  // namespace tcs
