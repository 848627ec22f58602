// Small helpers over the SQLite C interface shared by the store's connections.
#pragma once

#include <sqlite3.h>

#include <string>

#include "store/database.h"

namespace tcs {
namespace store_detail {

// Opens a database file (creating it when missing, if create), sets the busy timeout and the
// connection options every connection of the program uses. On failure *error holds SQLite's
// text and the result is null.
sqlite3* OpenFile(const std::string& path, bool serialized, bool create, int busy_timeout_ms,
                  std::string* error, int* code);

// Closes a connection (finishing any statements SQLite still holds); null is allowed.
void CloseFile(sqlite3* db);

// The connections of this process on one file, each counted from its opening to its closing with
// the file's log losses at its opening. SQLite shares a file's lock and log memory between the
// connections of a process: while one opened before a folder's connection lost the file's log is
// still open, a connection opened now would share that lost memory too, so none is opened
// (WaitForLostLogText says why). This is a fact of the file, so it is kept per file for the
// whole process.
int CountConnectionOpened(const std::string& path);  // returns the file's losses now
void CountConnectionClosed(const std::string& path, int opened_at);
bool ConnectionsFromBeforeALogLoss(const std::string& path);
// A folder's connection found the file's log lost: one more loss, and what it said.
void CountLogLoss(const std::string& path, const std::string& text);
int LogLossesOf(const std::string& path);
std::string LogLossTextOf(const std::string& path);
std::string WaitForLostLogText();

// True when the text holds only white space and semicolons: what may follow a statement.
bool OnlyBlanks(const std::string& text);

// Prepares and steps one statement to its end; anything but blanks after it is a failure, and
// then nothing runs. With rows != nullptr every row is kept
// (column names included); without it, a row is an error unless allow_rows is set.
// False on failure with SQLite's text in *error and, when code is given, its result code in *code.
bool RunStatement(sqlite3* db, const std::string& sql, DbRows* rows, bool allow_rows,
                  std::string* error, int* code = nullptr);

// True for a result code that says another connection holds the database (busy or locked): the
// same statement may succeed once that connection lets go.
bool IsLockCode(int code);

// Parses a text as a number without regard to the process locale; false when it is not one.
bool ParseDouble(const std::string& text, double* out);

}  // namespace store_detail
}  // namespace tcs
