// One run of the acquisition thread's body: the port scan and connect phase, then one
// measurement cycle per interval, until a stop request or a failed statement ends it. Rows that
// another connection's lock keeps out of the database wait in memory and go in, in order, once
// it is free; the test goes on meanwhile.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "channels/channel_figures.h"
#include "acquisition/acquisition_store.h"
#include "acquisition/acquisition_view.h"
#include "acquisition/bench.h"
#include "acquisition/channel_stats.h"
#include "acquisition/cycle_schedule.h"
#include "link/serial_link.h"
#include "store/database.h"

namespace tcs {

class AcquisitionRun {
 public:
  // The port handle lives in the thread object, which closes it when it is destroyed. The run
  // reads and sets the bench's acquisition state, port choice, clock and link options.
  AcquisitionRun(AcquisitionView* view, Bench& bench, const std::atomic<int>* interval_ms,
                 PortHandle* port);
  // Returns when the test ends; the bench's running flag is 0 then, and every row the test took is stored,
  // or saved to a file beside the database (and the user told) when the lock outlasts the end.
  void Execute();

 private:
  enum class Outcome { kDone, kGaveUp, kEnd };

  Outcome ConnectPhase();
  Outcome Scan();
  Outcome ReadConfiguration();
  Outcome MeasurementCycle();

  // One exchange. A stoppable one returns early on a stop request with what it has.
  std::string Request(const std::string& payload, uint32_t budget_ms, bool stoppable = false);
  void Show(std::vector<ViewEvent> events);
  // Ends the thread after a stop request.
  Outcome End();
  // Ends the thread after a failed statement, telling the user why in a message box: the log
  // line alone may be unseen, or unwritable.
  Outcome EndOnFailedStatement();
  // Ends the thread after the database's log was found deleted under the folder's connection
  // (LogLosses), telling the user in a box; the rows not stored stay for StoreBeforeEnd.
  Outcome EndOnLostLog();
  // Runs a statement of the connect phase. While another connection holds the database it waits
  // (and says so) until the statement is through or the user stops: kEnd then, as after a
  // failure for any other reason.
  Outcome Configure(const std::string& sql);
  // The alarms and heat-run figures of the cycle's readings, into its result: the marks, the alarm
  // lines (also stored), the heat texts and the status bar's texts, each only when it changed.
  // The boxes they call for go to notices.
  void AddChannelFigures(CycleResult* result, std::vector<ViewEvent>* notices,
                         const LocalTime& time, const CycleReadings& readings);
  // The status bar's store-wait text for what waits now, added to events when it is new.
  void AddStoreWait(std::vector<ViewEvent>* events, const std::string& text);
  // A table edited during the test is kept with it once the cycle works under it; a failure
  // other than a lock is told in a box that the test does not wait for, once.
  void KeepEditedChannels(std::vector<ViewEvent>* notices);
  static constexpr int kKeepChannelsWaitMs = 200;
  // The heat-run figures the channel list shows now are kept with the test, once every row
  // through their cycle is stored, so that the report prints them as they were shown. While
  // another connection holds the database they wait for a later cycle or the end; a failure
  // for another reason is told once, in a box that the test does not wait for.
  void KeepFigures(std::vector<ViewEvent>* notices, int busy_wait_ms);
  // Runs one write of the running test's archive rows: true when it ran; false when it failed,
  // with db_error_ set and *locked telling whether another connection held the database (the
  // write is tried again later) or it failed for another reason (logged).
  bool WriteArchive(const std::function<void()>& write, bool* locked);
  // The end of the test: the waiting rows are stored, trying for EndStoreWaitMs while the wait is
  // shown; what is left then goes to a file beside the database, logged and told in a box.
  void StoreBeforeEnd();
  // The exchange with the instrument failed: the port is closed, "通讯失败" logged, and panel 1
  // says the connection is lost (once, until a connection is made again). During a test, the
  // first failure since readings last came is the instrument's loss: see AddInstrumentLost.
  void LoseConnection();
  // The loss, told at once and kept: the line "仪器连接中断" stored with the test's alarm lines
  // and added to the list, the status says so, the value map is marked as the last readings,
  // and a box that the test does not wait for gives the time (the retry goes on behind it).
  void AddInstrumentLost(std::vector<ViewEvent>* events);
  // The first readings after a loss, those of result: the line "仪器已恢复", and the readings
  // live again after the gap.
  void AddInstrumentBack(CycleResult* result, std::vector<ViewEvent>* notices);
  // Stores the lines with the test (told in a box once a test when that fails) and appends
  // them to the lines for the window's list.
  void KeepAlarmLines(std::vector<AlarmEvent> events, std::vector<AlarmEvent>* lines,
                      std::vector<ViewEvent>* notices);
  // The port is closed and the connect phase gives up after the identity requests failed.
  Outcome LostWhileConnecting();
  // Once this run has started its test: the window keeps std1's report fields with it.
  std::vector<ViewEvent> KeepReportFields(bool test_ended) const;

  AcquisitionView* view_;
  Bench& bench_;
  const std::atomic<int>* interval_ms_;
  PortHandle* port_;

  std::vector<std::string> candidates_;
  size_t current_ = 0;
  std::string last_reply_;
  std::string last_value_text_;
  ChannelStats stats_;
  CycleSchedule schedule_;
  PendingRows pending_;           // rows taken but not stored yet, oldest first
  std::string store_wait_shown_;  // the status bar's store-wait text ("" none)
  ChannelFigures figures_;        // alarms and heat-run figures under the published table
  long long test_id_ = 0;         // this run's test in the archive (0: none, or disabled)
  ChannelTable kept_channels_;    // the table kept with it
  bool keep_channels_failed_ = false;  // keeping an edited table failed for good (told)
  bool alarm_store_failed_ = false;    // alarm lines failed to be stored (told once)
  std::string figures_time_;           // the cycle the figures are of ("" none yet)
  bool figures_kept_ = true;           // they are kept with the test
  bool keep_figures_failed_ = false;   // keeping them failed for good (told)
  std::array<bool, kChannelCount> alarm_shown_{};  // value map cells drawn in alarm
  std::array<std::string, kChannelCount> heat_shown_;  // the channel list's heat texts
  std::string alarm_count_shown_;
  std::string stable_shown_;
  int log_losses_ = 0;            // db_.LogLosses() when the run began
  Database& db_;                  // the bench's database
  std::string db_error_;          // SQLite's text of the last statement that failed
  bool shown_lost_ = false;       // panel 1 says "连接失败" after a lost connection
  std::string lost_since_;        // the instrument was lost at this time; "" while readings come
  std::string last_read_at_;      // the time of the latest readings shown ("" none yet)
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
