// Reply frames as the instrument sends them, and its single-precision number bytes.
#include <cstring>

#include "link/frame.h"
#include "sim/simulator.h"

namespace tcs::sim {

std::string ReplyFrame(uint8_t command, const std::string& data_bytes) {
  std::string covered;
  covered.push_back('\x00');  // device address
  // The length byte counts the command code and the data; eight modules of readings need 258,
  // of which only the low byte fits.
  covered.push_back(static_cast<char>((data_bytes.size() + 1) & 0xFF));
  covered.push_back(static_cast<char>(command));
  covered += data_bytes;
  return "\xFE" + covered + HexToBytes(FrameCrc(BytesToHex(covered)));
}

std::string EncodeDeviceFloat(double v) {
  const float f = static_cast<float>(v);
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return out;
}

}  // namespace tcs::sim
