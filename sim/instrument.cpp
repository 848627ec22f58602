// The simulated instrument's command handling.
#include "sim/instrument.h"

#include <algorithm>

namespace tcs::sim {
namespace {

// Each constant is a command code that is compared with request.command and echoed as the command
// byte of the reply frame.
constexpr uint8_t kModel = 0x20;
constexpr uint8_t kProductNumber = 0x21;
constexpr uint8_t kModuleCount = 0x22;
constexpr uint8_t kDecimals = 0x23;
constexpr uint8_t kReadings = 0x60;
constexpr uint8_t kSensorType = 0x61;
constexpr uint8_t kStrayByte = 0xA5;

}  // namespace

Instrument::Instrument(const SimOptions& options) : options_(options), values_(options) {}

// Three counters advance at different points. Every request counts as seen. Only those that
// ReplyFor answers count toward drop_every. Only those not dropped count toward corrupt_every.
// With drop_every 3 and corrupt_every 2, answerable requests 1 and 2 become replies 1 and 2, and
// reply 2 is corrupted. Request 3 is dropped, and request 4 becomes reply 3.
std::optional<Answer> Instrument::Handle(const Request& request) {
  ++requests_seen_;
  Answer answer;
  std::optional<std::string> reply = ReplyFor(request, &answer);
  if (!reply) return std::nullopt;
  ++answerable_;
  if (options_.drop_every > 0 && answerable_ % options_.drop_every == 0) return std::nullopt;
  ++replies_;
  // The last two bytes ReplyFrame produces are the checksum, and XOR with 0xFF always changes
  // them. This happens before the stray bytes are appended, so those bytes stay intact.
  if (options_.corrupt_every > 0 && replies_ % options_.corrupt_every == 0) {
    (*reply)[reply->size() - 2] ^= '\xFF';
    (*reply)[reply->size() - 1] ^= '\xFF';
  }
  answer.bytes = *reply + std::string(std::max(options_.stray_bytes, 0), kStrayByte);
  // A dropped measurement returns before this line, so the next measurement request reuses the
  // same point of the value curve.
  if (answer.measurement) ++measurement_index_;
  return answer;
}

std::optional<std::string> Instrument::ReplyFor(const Request& request, Answer* answer) {
  if (request.address != 0) return std::nullopt;
  const size_t params = request.params.size();
  // Only the first parameter byte is used, and it is 0 when there is none; commands taking one
  // parameter have already checked that exactly one is present.
  const uint8_t param = params > 0 ? static_cast<uint8_t>(request.params[0]) : 0;
  switch (request.command) {
    case kModel:
      if (params != 0) return std::nullopt;
      return ReplyFrame(kModel, options_.model);
    case kProductNumber:
      if (params != 0) return std::nullopt;
      return ReplyFrame(kProductNumber, options_.product_number);
    case kModuleCount: {
      if (params != 0) return std::nullopt;
      const int count =
          options_.reported_modules >= 0 ? options_.reported_modules : options_.modules;
      // Only the low byte is sent, so a reported count of 256 goes out as 0.
      return ReplyFrame(kModuleCount, std::string(1, static_cast<char>(count & 0xFF)));
    }
    case kDecimals:
      if (params != 0) return std::nullopt;
      return ReplyFrame(kDecimals, std::string(1, static_cast<char>(options_.decimals_code)));
    case kSensorType: {
      if (params != 1) return std::nullopt;
      // Any module number is answered; modules without a configured type read code 00.
      const size_t index = param > 0 ? param - 1u : options_.sensor_types.size();
      const int code = index < options_.sensor_types.size() ? options_.sensor_types[index] : 0;
      std::string data(1, static_cast<char>(param));
      data.push_back(static_cast<char>(code & 0xFF));
      return ReplyFrame(kSensorType, data);
    }
    case kReadings: {
      if (params != 1) return std::nullopt;
      // A short reply still echoes the requested channel count in its first data byte while
      // carrying only short_channels readings.
      const int count = options_.short_channels >= 0 ? options_.short_channels : param;
      std::string data(1, static_cast<char>(param));
      answer->measurement = true;
      answer->values.reserve(count);
      for (int c = 0; c < count; ++c) {
        const double v = values_.Value(c, measurement_index_);
        answer->values.push_back(v);
        data += EncodeDeviceFloat(v);
      }
      return ReplyFrame(kReadings, data);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace tcs::sim
