// The command line of tcscan-sim: serving options, the file generators and the help text.
#pragma once

#include <string>
#include <vector>

#include "sim/record_time.h"
#include "sim/simulator.h"

namespace tcs::sim {

enum class CliMode { kServe, kHelp, kWriteRecords, kWriteInformation, kWriteAlarms };

struct CliCommand {
  CliMode mode = CliMode::kServe;
  SimOptions options;
  std::string file;  // the generators' output file
  RecordTime start{2024, 1, 1, 0, 0, 0};
  int step_s = 1;
  int count = 10;
};

// Parses the arguments after the program name. False with a one-line reason in *error for an
// unknown option, a missing or malformed value, or a value out of range.
bool ParseCommandLine(const std::vector<std::string>& args, CliCommand* out, std::string* error);

// The --help text: one line per option.
std::string HelpText();

// Writes the file a generator command asks for; false with a reason in *error.
bool RunGenerator(const CliCommand& command, std::string* error);

}  // namespace tcs::sim
