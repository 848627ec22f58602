// One run of the acquisition thread's body: the port scan and connect phase, then one
// measurement cycle per interval, until a stop request or a failed statement ends it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "link/acquisition_view.h"
#include "link/channel_stats.h"
#include "link/cycle_schedule.h"
#include "link/serial_link.h"

namespace tcs {

class AcquisitionRun {
 public:
  // The port handle lives in the thread object, which closes it when it is destroyed.
  AcquisitionRun(AcquisitionView* view, const std::atomic<int>* interval_ms, PortHandle* port);
  // Returns when the test ends; TestRunning is 0 then.
  void Execute();

 private:
  enum class Outcome { kDone, kGaveUp, kEnd };

  Outcome ConnectPhase();
  Outcome Scan();
  Outcome ReadConfiguration();
  Outcome MeasurementCycle();
  void WaitForCycleStart();

  // One exchange. A stoppable one returns early on a stop request with what it has.
  std::string Request(const std::string& payload, uint32_t budget_ms, bool stoppable = false);
  void Show(std::vector<ViewChange> changes);
  // Ends the thread after a stop request.
  Outcome End();
  // Ends the thread after a failed statement, telling the user why in a message box: the log
  // line alone may be unseen, or unwritable.
  Outcome EndOnFailedStatement();
  // The exchange with the instrument failed: the port is closed, "通讯失败" logged, and panel 1
  // says the connection is lost (once, until a connection is made again).
  void LoseConnection();
  // The port is closed and the connect phase gives up after the identity requests failed.
  Outcome LostWhileConnecting();
  // Once this run has started its test: the window keeps std1's report fields with it.
  std::vector<ViewChange> KeepReportFields(bool test_ended) const;

  AcquisitionView* view_;
  const std::atomic<int>* interval_ms_;
  PortHandle* port_;

  std::vector<std::string> candidates_;
  size_t current_ = 0;
  std::string last_reply_;
  std::string last_value_text_;
  ChannelStats stats_;
  CycleSchedule schedule_;
  bool shown_lost_ = false;       // panel 1 says "连接失败" after a lost connection
  bool newdata_emptied_ = false;  // only the first connect phase of a test empties newdata
  std::string instrument_number_;  // identity read by the connect phase
  std::string instrument_model_;
  bool chart_built_ = false;
  int chart_channels_ = 0;
  std::vector<std::string> chart_types_;
};

// Two upper-case hex digits of the low byte of n.
std::string HexByteText(int n);
// The byte spelled by the reply characters at 1-based position pos and pos + 1; -1 when they
// are missing or not hex.
int ReplyByte(const std::string& reply, size_t pos);
// The data of a reply (characters 9 through length - 4) as text: the bytes taken as code page
// 936 and converted to UTF-8.
std::string ReplyDataText(const std::string& reply);
// The letter of a sensor type code ("00" K ... "07" R); empty for any other code.
std::string SensorTypeLetter(const std::string& code);

}  // namespace tcs
