// The names of the diagnostic logs (WriteLog, LogBatch): each is the last part of its files'
// names, "yyyy-mm-dd__" + name + ".log", so the texts stay as they are, letter case included
// ("Except" and "except" are two logs).
#pragma once

namespace tcs {

// A database statement that failed, with SQLite's message after a "\r" (LogSqlFailure writes
// every failed statement here); also the archive's failures, the chart's and the grid's
// failed reads, and readings kept aside while the database was busy.
inline constexpr char kDatabaseErrorLog[] = "Except";

// A failure outside the database: the serial port (a write that failed, a reply refused by its
// checksum: "crc err : "), the acquisition (no reply, the instrument lost and back), a record
// folder whose import failed, the export folder, a long operation that ended with an error.
inline constexpr char kErrorLog[] = "except";

// A channel's reading that could not be decoded: the last value text decoded before it, " : ",
// and the reply from that channel's characters on.
inline constexpr char kUndecodedReadingLog[] = "except_2";

// One line per imported record: tag, time and readings; one per file rolled back or refused.
inline constexpr char kImportedRecordLog[] = "indata";

// Notes that are no failures: how long a record file's import took, the default settings row
// written at start-up.
inline constexpr char kNoteLog[] = "log";

// The decoded lines of an alarm file, one per record.
inline constexpr char kAlarmLineLog[] = "warning";

}  // namespace tcs
