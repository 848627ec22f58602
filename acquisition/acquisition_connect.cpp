// The connect phase: find the instrument on a candidate port, read its identity and
// configuration, store the configuration, and prepare the views.
#include "archive/archive_start.h"
#include "archive/unit_options.h"
#include "channels/channel_store.h"
#include "setups/test_setup.h"
#include "store/bench_options.h"
#include "acquisition/acquisition_run.h"
#include "store/database.h"
#include "support/format.h"
#include "support/log.h"
#include "support/log_names.h"

namespace tcs {

namespace {

constexpr uint32_t kConnectBudgetMs = 300;

}  // namespace

AcquisitionRun::Outcome AcquisitionRun::Configure(const std::string& sql) {
  bool waited = false;
  for (;;) {
    try {
      db_.ExecWithin(sql, db_.BusyTimeoutMs(), &bench_.Acquisition().stop_requested);
      break;
    } catch (const DbError& e) {
      db_error_ = e.what();
      if (!e.Locked()) {
        LogSqlFailure(e);
        return EndOnFailedStatement();
      }
    }
    if (bench_.Acquisition().stop_requested) return End();
    if (!waited) {
      // Once per statement: the connection's busy timeout has passed with the lock still held.
      WriteLog(sql + " 数据库被占用，等待." + "\r" + db_error_, kDatabaseErrorLog);
      std::vector<ViewEvent> changes;
      AddStoreWait(&changes, "数据库被占用，等待写入配置");
      Show(std::move(changes));
      waited = true;
    }
  }
  if (waited) {
    std::vector<ViewEvent> changes;
    AddStoreWait(&changes, pending_.Empty() ? "" : StoreWaitText(pending_.Size()));
    Show(std::move(changes));
  }
  return Outcome::kDone;
}

AcquisitionRun::Outcome AcquisitionRun::ConnectPhase() {
  const Outcome scanned = Scan();
  if (scanned != Outcome::kDone) return scanned;
  return ReadConfiguration();
}

AcquisitionRun::Outcome AcquisitionRun::Scan() {
  if (candidates_.empty() && bench_.Acquisition().stop_requested) return End();
  for (size_t i = 0; i < candidates_.size(); ++i) {
    if (bench_.Acquisition().stop_requested) return End();
    const std::string& name = candidates_[i];
    // On Linux the whole name is the device path of the port.
    *port_ = OpenPort(name, 115200, 1, 8, 0);
    // Skipped silently; after a lost connection panel 1 already says "连接失败", and keeps
    // saying it while the port (an unplugged adapter) does not open again.
    if (*port_ == kInvalidPort) continue;
    Show({PortTried{name}});
    last_reply_ = Request("000122", kConnectBudgetMs);
    if (last_reply_.empty()) {
      ClosePort(*port_);
      Show({ConnectionState{false}});
      WriteLog("串口不通" + name, kErrorLog);
      continue;
    }
    current_ = i;
    return Outcome::kDone;
  }
  *port_ = kInvalidPort;
  return Outcome::kGaveUp;
}

AcquisitionRun::Outcome AcquisitionRun::LostWhileConnecting() {
  ClosePort(*port_);
  Show({ConnectionState{false}});
  WriteLog("串口不通" + candidates_[current_], kErrorLog);
  *port_ = kInvalidPort;
  return Outcome::kGaveUp;
}

AcquisitionRun::Outcome AcquisitionRun::ReadConfiguration() {
  ConfigCache& config = bench_.Acquisition().config;
  Show({ConnectionState{true}});
  shown_lost_ = false;

  // Identity: product number (command 21) and model (command 20) into the channel list.
  last_reply_ = Request("000121", kConnectBudgetMs);
  if (last_reply_.empty()) return LostWhileConnecting();
  instrument_number_ = ReplyDataText(last_reply_);
  Show({ProductNumber{instrument_number_}});
  last_reply_ = Request("000120", kConnectBudgetMs);
  if (last_reply_.empty()) return LostWhileConnecting();
  instrument_model_ = ReplyDataText(last_reply_);
  Show({ProductModel{instrument_model_}});

  // Module count (command 22 again). A reply too short to carry it counts as no reply.
  last_reply_ = Request("000122", kConnectBudgetMs);
  int modules = ReplyByte(last_reply_, 9);
  if (last_reply_.empty() || modules < 0) return LostWhileConnecting();
  bench_.Acquisition().running = 1;
  if (modules > kMaxModules) {
    // Nothing past the 64 channels of the grids, the statistics and newdata.
    WriteLog("模块数超出范围:" + std::to_string(modules) + ",按8处理", kErrorLog);
    modules = kMaxModules;
  }
  if (modules != config.module_count) {
    if (Configure("update config set modecnt='" + std::to_string(modules) + "'") != Outcome::kDone)
      return Outcome::kEnd;
  }
  config.module_count = modules;
  Show({ChannelHeadings{modules * 8}});

  // Decimal places (command 23).
  last_reply_ = Request("000123", kConnectBudgetMs);
  if (last_reply_.empty()) {
    LoseConnection();
    return Outcome::kGaveUp;
  }
  const int places = last_reply_.size() >= 10 && last_reply_.compare(8, 2, "01") == 0 ? 2 : 1;
  if (places != config.point_count) {
    if (Configure("update config set pointcnt='" + std::to_string(places) + "'") != Outcome::kDone)
      return Outcome::kEnd;
  }
  config.point_count = places;

  // Sensor type of every module (command 61). A module that does not answer leaves the port
  // closed; the later ones then fail at once and the first measurement request sends the
  // thread back to the scan.
  for (int m = 1; m <= config.module_count; ++m) {
    last_reply_ = Request("000261" + HexByteText(m), kConnectBudgetMs);
    if (last_reply_.empty()) {
      LoseConnection();
      continue;
    }
    const std::string letter =
        SensorTypeLetter(last_reply_.size() >= 12 ? last_reply_.substr(10, 2) : "");
    if (Configure("update config set mode" + std::to_string(m) + "type='" + letter + "'") !=
        Outcome::kDone) {
      return Outcome::kEnd;
    }
    config.SetModuleType(m, letter);
  }

  // The test's readings: emptied when the test first connects, after the previous test's rows
  // are kept in the archive. A reconnection within the same test keeps the rows already
  // stored, as the data table and the statistics carry on.
  if (!newdata_emptied_) {
    TestStart test;
    test.started = FormatDateTime(bench_.Time().Now());
    test.module_count = config.module_count;
    test.decimals = config.point_count;
    test.instrument_number = instrument_number_;
    test.instrument_model = instrument_model_;
    for (int m = 0; m < kMaxModules; ++m) test.sensor_types[m] = config.ModuleType(m + 1);
    // The test is kept with the table its first cycle works under.
    const ChannelConfigBox* box = view_->ChannelConfig();
    if (box != nullptr) {
      figures_.TakeFrom(*box);
      test.channels = figures_.NextTable();
      test.heat_run = figures_.NextSettings();
    }
    test.interval_ms = interval_ms_->load();
    // The unit under test as the user last typed it; one that cannot be read leaves the test
    // without (the window keeps it with the test when the user types it again).
    try {
      test.unit = LoadUnitUnderTest(db_);
    } catch (const DbError& e) {
      LogSqlFailure(e);
    }
    // The set-up chosen last in the window; a test without one keeps "".
    try {
      Database options = db_.OpenOperation();
      LoadBenchOption(options, kLastSetupOption, &test.setup_name);
    } catch (const DbError& e) {
      LogSqlFailure(e);
    }
    const TestStartResult start = StartNewTest(bench_.Archive(), db_, test);
    if (!start.started) {
      bench_.Acquisition().running = 0;
      Show({Message{start.message}});
      return Outcome::kEnd;
    }
    newdata_emptied_ = true;
    test_id_ = box != nullptr ? start.test_id : 0;
    kept_channels_ = figures_.NextTable();
    // Alarm lines left without a test (the archive disabled, a test without readings) go.
    try {
      ClearCurrentAlarmEvents(db_);
    } catch (const DbError& e) {
      LogSqlFailure(e);
      WriteLog("清除报警记录失败." + std::string("\r") + e.what(), kDatabaseErrorLog);
    }
    figures_.Reset();
    Show(KeepReportFields(false));
  }

  // The chart is rebuilt on the first connection, and on a reconnection only when the channels
  // or their types changed (so the user's hidden curves stay hidden).
  const int channels = config.module_count * 8;
  std::vector<std::string> types;
  for (int m = 1; m <= kMaxModules; ++m) types.push_back(config.ModuleType(m));
  const bool rebuild = !chart_built_ || channels != chart_channels_ || types != chart_types_;
  chart_built_ = true;
  chart_channels_ = channels;
  chart_types_ = types;
  Show({ShowWay{channels, rebuild}, StopEnabled{}});
  return Outcome::kDone;
}

}  // namespace tcs
