// The diagnostic log: one time-stamped line per call in Log/yyyy/m/yyyy-mm-dd__name.log.
#pragma once

#include <string>
#include <utility>

#include "support/clock.h"
#include "support/log_names.h"

namespace tcs {

// The folder of that day's log files: app_dir + "Log/yyyy/m" (no trailing separator).
std::string LogFolder(const std::string& app_dir, const LocalTime& day);
// The name of that day's file of the log `name`: "yyyy-mm-dd__name.log".
std::string LogFileName(const std::string& name, const LocalTime& day);

// The clock of the log's time stamps and day files: the system clock unless the program (or a
// test, as the program would) hands in another one at start-up.
void SetLogClock(Clock clock);

// Appends "[yyyy-mm-dd hh:mm:ss:zzz] " + text + CR LF to today's file of that name (one of
// support/log_names.h) under AppDir(), the text converted from UTF-8 to code page 936. Removes
// Log/<year-2> first.
// Safe from any thread; never throws and never reports a failure.
void WriteLog(const std::string& text, const std::string& name);

// Many lines of one log, as WriteLog writes them (each with the time it was added), gathered
// and written to the file in blocks: a bulk import writes a line per record without opening
// the file for each. Lines still held are written by Flush and by the destructor. One owner,
// one thread.
class LogBatch {
 public:
  explicit LogBatch(std::string name) : name_(std::move(name)) {}
  ~LogBatch() { Flush(); }
  LogBatch(const LogBatch&) = delete;
  LogBatch& operator=(const LogBatch&) = delete;

  void Add(const std::string& text);
  // The same, for a caller that has just read the clock (the log's clock) for its own use.
  void Add(const LocalTime& now, const std::string& text);
  // Writes the lines held so far; never throws and never reports a failure.
  void Flush();

 private:
  std::string name_;
  std::string bytes_;  // the lines held, prefixes and line ends included, in code page 936
  LocalTime held_;     // the date of the lines held
  LocalTime second_;   // the second that `second_text_` shows
  std::string second_text_;  // "yyyy-mm-dd hh:mm:ss"
};

// Deletes a folder and everything in it; true when the folder is gone (or never was).
bool DeleteFolderTree(const std::string& folder);

}  // namespace tcs
