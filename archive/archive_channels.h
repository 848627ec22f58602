// The channel table an archived test was kept with: its names, limits, rise limits, shown and
// ambient marks.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "archive/archive_schema.h"
#include "archive/archive_types.h"
#include "channels/channel_figures.h"
#include "channels/channel_table.h"
#include "channels/heat_run.h"
#include "store/database.h"

namespace tcs {

// The table kept with test `id`. A test kept without one (before channels had names) reads as
// the default table, *found false. False with the reason when it cannot be read or a kept row
// fails the table's checks.
bool LoadArchivedChannels(const ArchiveState& archive, Database& folder, long long id,
                          ChannelTable* table, bool* found, std::string* error);

// The table a test ran with: the one kept with it. The latest test kept without one (started by
// an older program) runs with `current`; an older test without one reads as the default table,
// *found false. For the latest test `test.id` may be 0 (the current test's row is looked up).
// False with the reason when the kept table cannot be read or fails the table's checks.
bool LoadTestChannels(const ArchiveState& archive, Database& folder, const ArchivedTest& test,
                      const ChannelTable& current, ChannelTable* table, std::string* error);

// Keeps `table` as the channel table of test `test_id` (a test that runs, whose table was
// edited), replacing what was kept, in one statement on the folder's connection; waits at most
// busy_wait_ms for another connection's lock. Does nothing when the archive is disabled. Raises
// DbError (not logged).
void KeepTestChannels(const ArchiveState& archive, Database& folder, long long test_id,
                      const ChannelTable& table, int busy_wait_ms);

// The statement that keeps `table` for test `test_id`, replacing what was kept.
std::string KeepChannelsStatement(long long test_id, const ChannelTable& table);

// The heat-run figures the channel list showed after the cycle at `time` (the time of its
// reading, "yyyy-mm-dd hh:mm:ss"), kept with the test: the report prints these, never figures
// worked out again from the stored rows, which lack what the window worked with (the readings'
// milliseconds, the settings and the table as they were at each cycle, two readings within one
// second).
struct KeptHeat {
  bool kept = false;  // the channel had a reading
  std::optional<double> rise;
  std::optional<double> rate;  // K/h
  std::string stable_since;    // "yyyy-mm-dd hh:mm:ss" while stable, else ""
};
struct KeptFigures {
  std::string time;
  std::array<KeptHeat, kChannelCount> channels;  // channel n at [n - 1]
};

// The statement that keeps the shown figures of `figures` (channels that had readings) as test
// `test_id`'s after the cycle at `time`, replacing what was kept; "" when no channel had one.
std::string KeepFiguresStatement(long long test_id, const std::string& time,
                                 const ChannelFigures& figures);
// Runs it on the folder's connection, waiting at most busy_wait_ms for another connection's lock.
// Does nothing when there is nothing to keep or the archive is disabled. Raises DbError (not
// logged).
void KeepTestFigures(const ArchiveState& archive, Database& folder, long long test_id,
                     const std::string& time, const ChannelFigures& figures, int busy_wait_ms);
// The figures kept with a test (for the latest test `test.id` may be 0); *found false when none
// are kept (a test kept by an older program). False with the reason when they cannot be read.
bool LoadKeptFigures(const ArchiveState& archive, Database& folder, const ArchivedTest& test,
                     KeptFigures* figures, bool* found, std::string* error);

// The report's second sheet of a test: its readings fed in order through a ChannelSummary under
// the table and settings, one row of texts per shown channel with readings (the test's decimals).
// The rise, rate and stable-since time are the kept figures when they are those of the test's
// last stored reading; otherwise (a test kept by an older program, a window ended before it
// could keep them) they are worked out from the stored rows, and *recomputed (when given) says
// so. False with the reason when the readings cannot be read.
// The note under the sheet's table when its figures were worked out again.
constexpr const char kRecomputedFiguresText[] =
    "注：这次测试没有保存测试时显示的温升、速率和稳定时间，表中这些数值按存储的读数重新计算。";

bool ChannelSheetRows(const ArchiveState& archive, Database& folder, const ArchivedTest& test,
                      const ChannelTable& table, const HeatRunSettings& settings,
                      std::vector<std::vector<std::string>>* rows, std::string* error,
                      bool* recomputed = nullptr);

// ChannelSheetRows, with every reading also handed to `also` (when given) in the same pass, and
// the time the test became stable ("" when it was not at its end) in *stable_since (when given):
// from the kept figures when the rows' are (StableSinceOfKept), else as the window works it out.
bool ChannelSheetScan(const ArchiveState& archive, Database& folder, const ArchivedTest& test,
                      const ChannelTable& table, const HeatRunSettings& settings,
                      std::vector<std::vector<std::string>>* rows, std::string* error,
                      bool* recomputed, const std::function<void(const CycleReadings&)>& also,
                      std::string* stable_since);

// The time the test became stable, from the figures kept with it: the latest stable-since time
// of the shown, non-ambient channels that had figures; "" when one of them was not stable (or
// none was counted).
std::string StableSinceOfKept(const KeptFigures& kept, const ChannelTable& table);

}  // namespace tcs
