// The channel table, the heat-run settings and the alarm lines in the database: tables of their
// own (channel_setting, channel_option, alarm_event), made at start-up beside the others.
#pragma once

#include <string>
#include <vector>

#include "channels/alarm_monitor.h"
#include "channels/channel_table.h"
#include "channels/heat_run.h"

namespace tcs {

class Database;

// Makes the three tables (and the index of alarm_event) when missing; leaves existing ones as
// they are, but gives a channel_setting of an earlier program the rise_limit column (its rows
// stay, without rise limits). Throws DbError.
void CreateChannelTables(Database& db);

// The stored table. A damaged table (unreadable, a column missing, a value that fails the
// checks) gives the default table, every channel unnamed and without limits, and in *problem
// the one message that says why; *problem is empty when the table is fine. Channels without a
// stored row have the default row.
ChannelTable LoadChannelTable(Database& folder, std::string* problem);
// Replaces the stored table in one transaction, after the checks. False with the reason (and
// nothing changed) otherwise.
bool SaveChannelTable(Database& folder, const ChannelTable& table, std::string* error);

// The stored settings; defaults for what is not stored. A stored value that is not a valid
// setting gives the defaults and the reason in *problem (empty when fine).
HeatRunSettings LoadHeatRunSettings(Database& folder, std::string* problem);
bool SaveHeatRunSettings(Database& folder, const HeatRunSettings& settings, std::string* error);

// Alarm lines of the current test are kept with test_id 0; archiving a test gives its lines the
// archived test's id. These run on the folder's connection, which the acquisition uses, and
// raise DbError (not logged).
void StoreAlarmEvents(Database& folder, const std::vector<AlarmEvent>& events);
void ClearCurrentAlarmEvents(Database& folder);  // the current test's lines (a new test starts)
// The lines of a test (0: the current one) in the order they were added. False with the reason.
bool LoadAlarmEvents(Database& folder, long long test_id, std::vector<AlarmEvent>* events, std::string* error);

}  // namespace tcs
