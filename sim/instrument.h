// The instrument's answers to its commands, with the reply faults; no input or output here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/request_parser.h"
#include "sim/simulator.h"
#include "sim/value_model.h"

namespace tcs::sim {

struct Answer {
  std::string bytes;           // what goes on the line: the reply, then any stray bytes
  bool measurement = false;    // a reply to command 60
  std::vector<double> values;  // the readings it carries (measurement replies only)
};

// Commands: 20 model, 21 product number, 22 module count, 23 decimals code (no parameter);
// 61 MM sensor type of module MM, 60 CC readings of CC channels (one parameter). Frames for
// another address, with another parameter count or another command get no answer.
class Instrument {
 public:
  explicit Instrument(const SimOptions& options);

  // The answer to one request that passed its checksum, or nothing (ignored or dropped).
  std::optional<Answer> Handle(const Request& request);

  int RequestsSeen() const { return requests_seen_; }

 private:
  std::optional<std::string> ReplyFor(const Request& request, Answer* answer);

  SimOptions options_;
  ValueModel values_;
  int requests_seen_ = 0;
  int answerable_ = 0;         // requests that would be answered, for drop_every
  int replies_ = 0;            // replies produced, for corrupt_every
  int measurement_index_ = 0;  // k of the value curve
};

}  // namespace tcs::sim
