// Command-line parsing of tcscan-sim.
#include "sim/cli.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <map>

#include "sim/files.h"

namespace tcs::sim {
namespace {

bool ToInt(const std::string& text, long min, long max, int* out) {
  // An empty text is refused here because strtol would leave end at the terminator and read it as
  // 0. Leading blanks, such as " 5", are still accepted by strtol.
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // The whole text must be consumed, and errno catches long overflow. The min/max check keeps the
  // cast to int in range for every range used here.
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  *out = static_cast<int>(v);
  return true;
}

bool ToDouble(const std::string& text, double* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // v != v refuses NaN, since strtod accepts "nan". "inf" still passes, and ERANGE refuses a value
  // too large for double.
  if (errno != 0 || *end != '\0' || v != v) return false;
  *out = v;
  return true;
}

bool ToIntList(const std::string& text, std::vector<int>* out) {
  out->clear();
  size_t pos = 0;
  while (true) {
    const size_t comma = text.find(',', pos);
    int v = 0;
    // When no comma follows, comma - pos wraps to a huge count, so substr takes the rest of the
    // text. An empty item, as in "1,,2" or "1,", is refused by ToInt, which may leave the earlier
    // items in *out.
    if (!ToInt(text.substr(pos, comma - pos), 0, 255, &v)) return false;
    out->push_back(v);
    if (comma == std::string::npos) return true;
    pos = comma + 1;
  }
}

}  // namespace

std::string HelpText() {
  return R"(Usage: tcscan-sim [OPTIONS]
Simulates the 64-channel thermocouple scanner on a pseudo-terminal: prints the terminal's path
as its first line, then answers the scanner's commands until SIGINT or SIGTERM.

Instrument:
  --modules N          modules of 8 channels, 0..8 (default 2)
  --report-modules N   module count that command 22 reports instead, 0..255
  --decimals CODE      command 23 data byte, 0..255; 1 = two decimals, else one (default 0)
  --types A,B,...      sensor type code per module, 0..255 (0 K, 1 J, 2 T, 3 E, 4 S, 5 N,
                       6 B, 7 R); modules not listed read 0
  --product TEXT       product number, command 21 (default TC20240001)
  --model TEXT         model, command 20 (default TCS-6400)
Readings: channel c (from 0) in measurement reply k (from 0) reads
    base + c*step + amplitude*sin(2pi(k*period_step + c/channels)) + noise
  with channels = modules x 8 and noise uniform in [-noise, noise], rounded to the decimals
  in use (one, or two with --decimals 1).
  --base V             (default 25)
  --step V             added per channel (default 0.5)
  --amplitude V        (default 2)
  --period-step V      phase added per reply, in turns (default 0.01)
  --noise V            (default 0)
  --seed N             seed of the noise (default 1)
  A request for more channels than modules x 8 is answered with the requested count; the
  channels past the modules read 0. A reply of 64 channels needs the length 258, of which
  the length byte carries the low byte, 02.
Faults:
  --drop-every N       no reply to every Nth answerable request
  --corrupt-every N    every Nth reply carries a wrong checksum
  --stray N            append N extra bytes (A5) after every reply
  --delay MS           answer MS milliseconds after the request
  --pace               send at the line speed of 115200 baud 8N1 (86.8 us a byte)
  --short N            measurement replies carry only N channels (length and checksum match)
  --hangup-after N     hang up once, after N measurement replies ...
  --return-after S     ... and come back after S seconds on a new pseudo-terminal
                       (default 0: at once; negative: never)
  --link PATH          keep a symbolic link at PATH to the current pseudo-terminal (gone
                       while the line is hung up, as an unplugged adapter's device is)
Files (write one file and exit; the reading options above shape the records):
  --write-records FILE      record file of 267-byte records; with --start, --step-s, --count,
                            --modules (channels past the modules hold 0)
  --write-information FILE  INFORMATION.BIN of 2584 bytes; with --modules N (0..255) and
                            --decimals CODE
  --write-alarms FILE       alarm file of 43-byte records; with --start, --step-s, --count,
                            --modules (the channels the alarms walk through)
  --start "yyyy-mm-dd hh:mm:ss"  time of the first record (default 2024-01-01 00:00:00)
  --step-s N                seconds between records (default 1)
  --count N                 number of records (default 10)
  --help                    this text
)";
}

// Options fill a local CliCommand, and *out is copied whole only on success. The one exception is
// --help, which sets just out->mode.
bool ParseCommandLine(const std::vector<std::string>& args, CliCommand* out, std::string* error) {
  CliCommand c;
  SimOptions& o = c.options;
  // --modules is held in a local because its allowed range is known only after all arguments are
  // read: 0..255 for the information file, 0..8 otherwise.
  int modules = o.modules;
  int generators = 0;
  // Each generator option sets the mode and file and counts itself, so any two generator options,
  // even the same one twice, are refused below. An empty file name is counted and refused.
  const auto file_mode = [&](CliMode mode) {
    return [&c, &generators, mode](const std::string& v) {
      c.mode = mode;
      c.file = v;
      ++generators;
      return !v.empty();
    };
  };
  // ToInt writes its target only on success, so a refused value leaves the option's field
  // unchanged.
  const auto int_value = [](int* target, long min, long max) {
    return [target, min, max](const std::string& v) { return ToInt(v, min, max, target); };
  };
  const auto double_value = [](double* target) {
    return [target](const std::string& v) { return ToDouble(v, target); };
  };
  const auto text_value = [](std::string* target) {
    return [target](const std::string& v) {
      *target = v;
      return true;
    };
  };
  const std::map<std::string, std::function<bool(const std::string&)>> with_value = {
      {"--modules", [&modules](const std::string& v) { return ToInt(v, 0, 255, &modules); }},
      {"--report-modules", int_value(&o.reported_modules, 0, 255)},
      {"--decimals", int_value(&o.decimals_code, 0, 255)},
      {"--types", [&o](const std::string& v) { return ToIntList(v, &o.sensor_types); }},
      {"--product", text_value(&o.product_number)},
      {"--model", text_value(&o.model)},
      {"--base", double_value(&o.base)},
      {"--step", double_value(&o.channel_step)},
      {"--amplitude", double_value(&o.amplitude)},
      {"--period-step", double_value(&o.period_step)},
      {"--noise", double_value(&o.noise)},
      {"--seed",
       [&o](const std::string& v) {
         int seed = 0;
         // The seed goes through int, so it is limited to 0..INT_MAX although o.seed is unsigned.
         if (!ToInt(v, 0, INT_MAX, &seed)) return false;
         o.seed = static_cast<unsigned>(seed);
         return true;
       }},
      {"--drop-every", int_value(&o.drop_every, 0, INT_MAX)},
      {"--corrupt-every", int_value(&o.corrupt_every, 0, INT_MAX)},
      {"--stray", int_value(&o.stray_bytes, 0, 4096)},
      {"--delay", int_value(&o.delay_ms, 0, 3600000)},
      {"--short", int_value(&o.short_channels, 0, 255)},
      {"--hangup-after", int_value(&o.hangup_after, 0, INT_MAX)},
      {"--return-after", int_value(&o.return_after_s, -1, 86400)},
      {"--link", text_value(&o.link_path)},
      {"--write-records", file_mode(CliMode::kWriteRecords)},
      {"--write-information", file_mode(CliMode::kWriteInformation)},
      {"--write-alarms", file_mode(CliMode::kWriteAlarms)},
      {"--start", [&c](const std::string& v) { return ParseRecordTime(v, &c.start); }},
      {"--step-s", int_value(&c.step_s, -86400, 86400)},
      {"--count", int_value(&c.count, 0, 10000000)},
  };
  // Options are read left to right, so a repeated option keeps its last value.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    // --help returns at once: later arguments are never looked at, and earlier ones parsed into c
    // are discarded.
    if (name == "--help" || name == "-h") {
      out->mode = CliMode::kHelp;
      return true;
    }
    // --pace is the only option that takes no value.
    if (name == "--pace") {
      o.pace = true;
      continue;
    }
    const auto option = with_value.find(name);
    if (option == with_value.end()) {
      *error = "unknown option " + name;
      return false;
    }
    if (i + 1 >= args.size()) {
      *error = name + " needs a value";
      return false;
    }
    // The next argument is always taken as the value, even when it starts with "--": "--model
    // --pace" sets the model to "--pace".
    const std::string& value = args[++i];
    if (!option->second(value)) {
      *error = "bad value for " + name + ": " + value;
      return false;
    }
  }
  if (generators > 1) {
    *error = "only one of --write-records, --write-information, --write-alarms at a time";
    return false;
  }
  // The information file may carry any module count (a misbehaving instrument); readings and
  // the served instrument have at most 8 modules.
  if (c.mode != CliMode::kWriteInformation && modules > 8) {
    *error = "--modules must be 0..8";
    return false;
  }
  o.modules = modules;
  *out = c;
  return true;
}

bool RunGenerator(const CliCommand& command, std::string* error) {
  std::string bytes;
  // kServe and kHelp fall to the default, so only the three generator modes write a file.
  switch (command.mode) {
    case CliMode::kWriteRecords:
      bytes = MakeRecordFile(command.options, command.start, command.step_s, command.count);
      break;
    case CliMode::kWriteInformation:
      // The information file takes the module count without the 0..8 limit, as ParseCommandLine
      // allows for this mode.
      bytes = MakeInformationFile(command.options.modules, command.options.decimals_code);
      break;
    case CliMode::kWriteAlarms:
      bytes = MakeAlarmFile(
          SampleAlarms(command.start, command.step_s, command.count, command.options.modules));
      break;
    default:
      *error = "not a file command";
      return false;
  }
  return WriteBytes(command.file, bytes, error);
}

}  // namespace tcs::sim
