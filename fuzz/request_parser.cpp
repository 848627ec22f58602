// Fuzzing the simulator's request parser: the frames found do not depend on how the bytes are
// cut into reads, and every frame found parses again from its own bytes.
#include "sim/request_parser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "link/frame.h"

using tcs::fuzz::Require;
using tcs::sim::Request;
using tcs::sim::RequestParser;

namespace {

bool Same(const std::vector<Request>& a, const std::vector<Request>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].address != b[i].address || a[i].command != b[i].command ||
        a[i].params != b[i].params) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the size of the reads (1..16 bytes); the rest is the line.
  const size_t step = (data[0] & 0x0F) + 1;
  const std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);

  RequestParser whole;
  const std::vector<Request> at_once = whole.Feed(line);
  RequestParser pieces;
  std::vector<Request> in_reads;
  for (size_t pos = 0; pos < line.size(); pos += step) {
    for (const Request& r : pieces.Feed(line.substr(pos, step))) in_reads.push_back(r);
  }
  Require(Same(at_once, in_reads), "same frames whatever the reads");
  Require(whole.Rejected() == pieces.Rejected(), "same rejections");
  Require(whole.Buffered() == pieces.Buffered(), "same rest");
  Require(whole.Buffered() <= line.size(), "rest within the input");

  for (const Request& r : at_once) {
    std::string covered;
    covered.push_back(static_cast<char>(r.address));
    covered.push_back(static_cast<char>(1 + r.params.size()));
    covered.push_back(static_cast<char>(r.command));
    covered += r.params;
    const std::string frame =
        "\xFE" + covered + tcs::HexToBytes(tcs::FrameCrc(tcs::BytesToHex(covered))) + "\x0A";
    RequestParser again;
    const std::vector<Request> parsed = again.Feed(frame);
    Require(parsed.size() == 1 && Same(parsed, {r}), "a found frame parses again");
  }
  return 0;
}
