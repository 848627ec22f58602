// One measurement cycle: request the readings of all channels, decode them, show them, keep
// the statistics and store the cycle as one row of newdata.
#include <algorithm>
#include <chrono>
#include <exception>

#include "link/acquisition_run.h"
#include "link/device_float.h"
#include "live/test_state.h"
#include "store/database.h"
#include "support/format.h"
#include "support/log.h"

namespace tcs {

namespace {

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void AcquisitionRun::WaitForCycleStart() {
  const int64_t now = SteadyMs();
  if (FastReceive()) {
    // Test mode: cycles follow each other as fast as the instrument answers.
    schedule_.Started(now);
    return;
  }
  const int64_t start = schedule_.NextStart(now, interval_ms_->load());
  if (start > now) WaitForStopRequest(static_cast<int>(start - now));
  schedule_.Started(start);
}

AcquisitionRun::Outcome AcquisitionRun::MeasurementCycle() {
  WaitForCycleStart();
  if (StopRequested) return End();

  const int cycle = TestCycle;
  Show({ViewChange{ViewChange::kStatusLabel, 0, 0,
                   "正在进行第" + std::to_string(cycle) + "次测试......"}});
  const int channels = ModuleCount * 8;
  // The measurement exchange fills most of the interval (up to hours with long intervals); a
  // stop request ends it early, so that stopping or closing never waits for it.
  std::string reply = Request("000260" + HexByteText(channels),
                              MeasurementBudgetMs(interval_ms_->load()), /*stoppable=*/true);
  if (reply.empty() && StopRequested) return End();
  if (reply.empty()) {
    LoseConnection();
    return Outcome::kGaveUp;
  }
  reply.erase(0, 10);
  // The readings end where the checksum begins; a channel without 8 characters of its own
  // there did not come (it is never taken from the checksum or read as 0).
  const size_t readings_end = reply.size() >= 4 ? reply.size() - 4 : 0;

  std::vector<ViewChange> cells;
  cells.push_back(ViewChange{ViewChange::kDataCell, 0, cycle, std::to_string(cycle)});
  cells.push_back(ViewChange{ViewChange::kDataCell, 1, cycle, NowText()});
  const int places = PointCount == 2 ? 2 : 1;
  std::string values;
  std::string columns;
  for (int c = 0; c < channels; ++c) {
    const size_t at = static_cast<size_t>(c) * 8;
    std::string text;
    bool decoded = false;
    if (at + 8 <= readings_end) {
      try {
        text = FormatPlaces(DecodeDeviceFloat(WireToDeviceFloat(reply.substr(at, 8))), places);
        last_value_text_ = text;
        decoded = stats_.Add(c, text, cycle);
      } catch (const std::exception&) {
        decoded = false;
      }
    }
    if (!decoded) {
      WriteLog(last_value_text_ + " : " + reply.substr(std::min(at, reply.size())), "except_2");
      continue;
    }
    cells.push_back(ViewChange{ViewChange::kChannelListCell, 1, 11 + c, stats_.Text(c)});
    values += text + ",";
    columns += "val" + std::to_string(c + 1) + ",";
    cells.push_back(ViewChange{ViewChange::kDataCell, c + 2, cycle, text});
    cells.push_back(ViewChange{ViewChange::kValueMapCell, c % 8, 2 * (c / 8) + 1, text});
  }

  const bool stored = ExecSql(" insert into newdata(" + columns + "dtime2)" + " values (" + values +
                              "'" + NowText() + "')");
  if (stored) {
    TestCycle = cycle + 1;
    cells.push_back(ViewChange{ViewChange::kDataRowsAtLeast, cycle + 1, 0, ""});
  }
  // One hand-over for the whole cycle; the row appears once the table has grown to show it.
  Show(std::move(cells));
  return stored ? Outcome::kDone : EndOnFailedStatement();
}

}  // namespace tcs
