// One measurement cycle: request the readings of all channels, decode them, show them, keep
// the statistics and store the cycle as one row of newdata (kept in memory, behind the rows
// before it, while another connection holds the database). And the end of a test, which stores
// what still waits.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "archive/archive_channels.h"
#include "channels/channel_store.h"
#include "acquisition/acquisition_run.h"
#include "link/device_float.h"
#include "store/database.h"
#include "support/clock.h"
#include "support/format.h"
#include "support/log.h"
#include "support/log_names.h"
#include "support/steady_ms.h"

namespace tcs {

namespace {

// "hh:mm:ss" of a "yyyy-mm-dd hh:mm:ss" time.
std::string TimeOfDayText(const std::string& date_time) {
  return date_time.size() > 11 ? date_time.substr(11) : date_time;
}

}  // namespace

AcquisitionRun::Outcome AcquisitionRun::MeasurementCycle() {
  AcquisitionState& state = bench_.Acquisition();
  const CycleClock clock{SteadyMs, [&state](int64_t ms) {
                           return state.WaitForStopRequest(static_cast<int>(ms));
                         }};
  WaitForCycleStart(schedule_, clock, interval_ms_->load(), bench_.Link().fast_receive);
  if (state.stop_requested) return End();

  const int cycle = state.cycle;
  Show({StatusText{"正在进行第" + std::to_string(cycle) + "次测试......"}});
  const int channels = state.config.module_count * 8;
  // The measurement exchange fills most of the interval (up to hours with long intervals); a
  // stop request ends it early, so that stopping or closing never waits for it.
  std::string reply = Request("000260" + HexByteText(channels),
                              MeasurementBudgetMs(interval_ms_->load()), /*stoppable=*/true);
  if (reply.empty() && state.stop_requested) return End();
  if (reply.empty()) {
    LoseConnection();
    return Outcome::kGaveUp;
  }
  reply.erase(0, 10);
  // The readings end where the checksum begins; a channel without 8 characters of its own
  // there did not come (it is never taken from the checksum or read as 0).
  const size_t readings_end = reply.size() >= 4 ? reply.size() - 4 : 0;

  // The time of the reading, on screen and in its row however late the row is stored.
  const LocalTime read_time = bench_.Time().Now();
  const std::string read_at = FormatDateTime(read_time);
  const int places = state.config.point_count == 2 ? 2 : 1;
  const double scale = places == 2 ? 100.0 : 10.0;
  CycleResult result;
  result.cycle = cycle;
  result.time = read_at;
  result.places = places;
  result.readings.reserve(static_cast<size_t>(channels));
  // The boxes and the store-wait text that follow the result, in the order they arose.
  std::vector<ViewEvent> after;
  CycleReadings readings;
  std::string values;
  std::string columns;
  for (int c = 0; c < channels; ++c) {
    const size_t at = static_cast<size_t>(c) * 8;
    std::string text;
    bool decoded = false;
    if (at + 8 <= readings_end) {
      try {
        const double value = DecodeDeviceFloat(WireToDeviceFloat(reply.substr(at, 8)));
        text = FormatPlaces(value, places);
        last_value_text_ = text;
        decoded = stats_.Add(c, text, cycle);
        // The reading as shown: the number its text spells.
        if (decoded) readings[c] = std::round(value * scale) / scale;
      } catch (const std::exception&) {
        decoded = false;
      }
    }
    if (!decoded) {
      WriteLog(last_value_text_ + " : " + reply.substr(std::min(at, reply.size())),
               kUndecodedReadingLog);
      continue;
    }
    values += text + ",";
    columns += "val" + std::to_string(c + 1) + ",";
    result.readings.push_back(ChannelReading{c, text, stats_.Text(c)});
  }
  // A reply without a single reading is no measurement: nothing of it is shown or stored (a row
  // of only a time is no reading), and the instrument is taken as lost, as without a reply.
  if (channels > 0 && columns.empty()) {
    WriteLog("测量回复中没有读数", kErrorLog);
    LoseConnection();
    return Outcome::kGaveUp;
  }
  // Readings again after a loss: said before this cycle's own alarm lines.
  if (!lost_since_.empty()) AddInstrumentBack(&result, &after);
  last_read_at_ = read_at;
  AddChannelFigures(&result, &after, read_time, readings);
  figures_time_ = read_at;
  figures_kept_ = false;

  // Behind the rows still waiting, if any: they go first, and this one waits less, so that the
  // readings keep their interval while the lock lasts.
  const bool rows_waiting = !pending_.Empty();
  pending_.Add(cycle, " insert into newdata(" + columns + "dtime2)" + " values (" + values + "'" +
                          read_at + "')");
  const PendingRows::Result stored = pending_.Store(
      db_, InsertBusyWaitMs(interval_ms_->load(), db_.BusyTimeoutMs(), rows_waiting),
      &state.stop_requested);
  if (stored != PendingRows::Result::kStored) db_error_ = pending_.LastError();
  // The log deleted under the connection (in this statement or another, on any thread): the row
  // is kept, and the test ends with the reason.
  const bool log_lost = db_.LogLosses() != log_losses_;
  if (stored == PendingRows::Result::kFailed && pending_.FirstCycle() == cycle && !log_lost) {
    // This cycle's own row failed, and not for a lock: the cycle is not taken; the test ends.
    pending_.DropFirst();
    after.insert(after.begin(), std::move(result));
    Show(std::move(after));
    return EndOnFailedStatement();
  }
  // The cycle is taken, stored or waiting in memory: its row appears at once, with the rows
  // stored so far (those before the first row still waiting).
  state.cycle = cycle + 1;
  result.taken = true;
  result.stored_through = pending_.Empty() ? cycle : pending_.FirstCycle() - 1;
  if (stored == PendingRows::Result::kWaiting && !rows_waiting) {
    WriteLog("数据库被占用，读数暂存待写入." + std::string("\r") + db_error_, kDatabaseErrorLog);
  }
  if (stored == PendingRows::Result::kStored && rows_waiting) {
    WriteLog("数据库已空闲，暂存的读数已写入", kDatabaseErrorLog);
  }
  // The figures shown with this row are kept once it is stored.
  if (pending_.Empty()) {
    KeepFigures(&after, InsertBusyWaitMs(interval_ms_->load(), db_.BusyTimeoutMs(), true));
  }
  AddStoreWait(&after, pending_.Empty() ? "" : StoreWaitText(pending_.Size()));
  // One hand-over for the whole cycle.
  after.insert(after.begin(), std::move(result));
  Show(std::move(after));
  if (log_lost) return EndOnLostLog();
  // An older row failed for another reason: this one is taken, and kept with the rest at the end.
  return stored == PendingRows::Result::kFailed ? EndOnFailedStatement() : Outcome::kDone;
}

void AcquisitionRun::AddChannelFigures(CycleResult* result, std::vector<ViewEvent>* notices,
                                       const LocalTime& time, const CycleReadings& readings) {
  if (const ChannelConfigBox* box = view_->ChannelConfig()) figures_.TakeFrom(*box);
  std::vector<AlarmEvent> events = figures_.Feed(time, readings);
  KeepEditedChannels(notices);
  for (int c = 0; c < kChannelCount; ++c) {
    const bool alarm = figures_.Alarm(c + 1) != AlarmState::kNormal;
    if (alarm != alarm_shown_[c]) {
      alarm_shown_[c] = alarm;
      result->alarm_marks.emplace_back(c, alarm);
    }
    if (!readings[c]) continue;
    if (alarm) result->readings_in_alarm.push_back(c);
    const std::string stable = figures_.StableText(c + 1);
    std::string heat = figures_.RiseText(c + 1, result->places) + "," + figures_.RateText(c + 1);
    if (!stable.empty()) heat += " " + stable;
    if (heat != heat_shown_[c]) {
      heat_shown_[c] = heat;
      result->heat.emplace_back(c, heat);
    }
  }
  if (!events.empty()) {
    result->beep = figures_.BeepWanted();
    KeepAlarmLines(std::move(events), &result->alarm_lines, notices);
  }
  const std::string count = figures_.AlarmCountText();
  if (count != alarm_count_shown_) {
    alarm_count_shown_ = count;
    result->alarm_count = count;
  }
  const std::string stable = figures_.TestStableText();
  if (stable != stable_shown_) {
    stable_shown_ = stable;
    result->test_stable = stable;
  }
}

void AcquisitionRun::KeepAlarmLines(std::vector<AlarmEvent> events, std::vector<AlarmEvent>* lines,
                                    std::vector<ViewEvent>* notices) {
  if (events.empty()) return;
  // The lines stay with the test; one that cannot be stored now is still on the page, and in
  // the log with the statement that failed. The user is told once a test.
  bool stored = true;
  try {
    StoreAlarmEvents(db_, events);
  } catch (const DbError& e) {
    LogSqlFailure(e);
    db_error_ = e.what();
    stored = false;
  }
  if (!stored) {
    WriteLog("报警记录未能写入数据库." + std::string("\r") + db_error_, kDatabaseErrorLog);
    if (!alarm_store_failed_) {
      alarm_store_failed_ = true;
      const std::string text =
          "报警记录未能写入数据库，测试继续。\n报警记录页列出全部报警，未写入的报警记录已记入日志。\n";
      notices->push_back(Notice{text + db_error_});
    }
  }
  lines->insert(lines->end(), events.begin(), events.end());
}

void AcquisitionRun::AddInstrumentLost(std::vector<ViewEvent>* events) {
  lost_since_ = FormatDateTime(bench_.Time().Now());
  WriteLog("仪器连接中断", kErrorLog);
  events->push_back(
      StatusText{"仪器连接中断（" + TimeOfDayText(lost_since_) + "），正在重新连接......"});
  events->push_back(InstrumentLost{last_read_at_});
  if (figures_.Settings().beep) events->push_back(AlarmBeep{});
  AlarmLines lines;
  KeepAlarmLines({InstrumentLine(AlarmEvent::kInstrumentLost, lost_since_)}, &lines.lines, events);
  events->push_back(std::move(lines));
  std::string text = "仪器连接中断：" + lost_since_ + "\n正在重新连接，测试继续；仪器恢复后读数接着记录。";
  if (!last_read_at_.empty()) {
    text += "\n数值图中是 " + TimeOfDayText(last_read_at_) + " 的最后读数。";
  }
  events->push_back(Notice{text, true});
}

void AcquisitionRun::AddInstrumentBack(CycleResult* result, std::vector<ViewEvent>* notices) {
  WriteLog("仪器已恢复", kErrorLog);
  result->back = true;
  result->gap = InstrumentGapText(lost_since_, result->time);
  KeepAlarmLines({InstrumentLine(AlarmEvent::kInstrumentBack, result->time)}, &result->alarm_lines,
                 notices);
  lost_since_.clear();
}

void AcquisitionRun::KeepEditedChannels(std::vector<ViewEvent>* notices) {
  if (test_id_ == 0 || keep_channels_failed_ || figures_.Table() == kept_channels_) return;
  // An edited table, kept with the test from the cycle it takes effect; while another
  // connection holds the database it is tried again at the next cycle.
  bool locked = false;
  if (WriteArchive(
          [&] {
            KeepTestChannels(bench_.Archive(), db_, test_id_, figures_.Table(),
                             kKeepChannelsWaitMs);
          },
          &locked)) {
    kept_channels_ = figures_.Table();
    return;
  }
  if (!locked) {
    keep_channels_failed_ = true;
    WriteLog("通道设置未能随测试保存." + std::string("\r") + db_error_, kDatabaseErrorLog);
    notices->push_back(Notice{
        "修改后的通道设置未能随测试保存，测试继续，测试档案中仍是之前的通道设置。\n" + db_error_});
  }
}

void AcquisitionRun::KeepFigures(std::vector<ViewEvent>* notices, int busy_wait_ms) {
  if (test_id_ == 0 || figures_kept_ || keep_figures_failed_ || figures_time_.empty()) return;
  bool locked = false;
  if (WriteArchive(
          [&] {
            KeepTestFigures(bench_.Archive(), db_, test_id_, figures_time_, figures_, busy_wait_ms);
          },
          &locked)) {
    figures_kept_ = true;
    return;
  }
  if (!locked) {
    keep_figures_failed_ = true;
    WriteLog("温升和速率未能随测试保存." + std::string("\r") + db_error_, kDatabaseErrorLog);
    notices->push_back(
        Notice{"温升、速率和稳定时间未能随测试保存；这次测试的报告将按存储的读数重新计算它们。\n" +
               db_error_});
  }
}

bool AcquisitionRun::WriteArchive(const std::function<void()>& write, bool* locked) {
  try {
    write();
    return true;
  } catch (const DbError& e) {
    db_error_ = e.what();
    *locked = e.Locked();
    if (!*locked) LogSqlFailure(e);
  }
  return false;
}

void AcquisitionRun::AddStoreWait(std::vector<ViewEvent>* events, const std::string& text) {
  if (text == store_wait_shown_) return;
  store_wait_shown_ = text;
  events->push_back(StoreWait{text});
}

void AcquisitionRun::StoreBeforeEnd() {
  std::vector<ViewEvent> changes;
  if (pending_.Empty()) {
    KeepFigures(&changes, db_.BusyTimeoutMs());
    if (!figures_kept_ && !keep_figures_failed_ && test_id_ != 0) {
      WriteLog("数据库被占用，温升和速率未能随测试保存." + std::string("\r") + db_error_,
               kDatabaseErrorLog);
    }
    AddStoreWait(&changes, "");
    Show(std::move(changes));
    return;
  }
  // A stop or a closing window waits for the lock a while longer, with the wait on screen.
  const int64_t deadline = SteadyMs() + EndStoreWaitMs(db_.BusyTimeoutMs());
  changes.push_back(StatusText{"正在写入暂存的读数......"});
  AddStoreWait(&changes, StoreWaitText(pending_.Size()));
  Show(std::move(changes));
  for (;;) {
    const int64_t left = deadline - SteadyMs();
    const PendingRows::Result result =
        pending_.Store(db_, static_cast<int>(std::clamp<int64_t>(left, 0, 500)), nullptr);
    if (result != PendingRows::Result::kWaiting || left <= 0) break;
    changes.clear();
    AddStoreWait(&changes, StoreWaitText(pending_.Size()));
    Show(std::move(changes));
  }
  changes.clear();
  AddStoreWait(&changes, "");
  if (pending_.Empty()) {
    WriteLog("数据库已空闲，暂存的读数已写入", kDatabaseErrorLog);
    KeepFigures(&changes, db_.BusyTimeoutMs());
    Show(std::move(changes));
    return;
  }

  // Nothing the test took is lost: what the database did not take goes to a file beside it.
  const LocalTime t = bench_.Time().Now();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  const std::string path = PendingRowsPath(db_.Path(), stamp);
  const std::string count = std::to_string(pending_.Size());
  const std::string why = pending_.LastError();
  std::string text;
  if (pending_.SaveTo(path)) {
    WriteLog(count + "条读数未能写入数据库(" + why + ")，已保存到" + path, kDatabaseErrorLog);
    text = count + " 条读数未能写入数据库，已保存到文件：\n" + path;
  } else {
    WriteLog(count + "条读数未能写入数据库(" + why + ")，也未能保存到" + path + "，读数如下:",
             kDatabaseErrorLog);
    for (const std::string& sql : pending_.Statements()) WriteLog(sql, kDatabaseErrorLog);
    text = count + " 条读数未能写入数据库，也未能保存到文件：\n" + path + "\n读数已记入日志。";
  }
  changes.push_back(Message{text});
  Show(std::move(changes));
}

}  // namespace tcs
