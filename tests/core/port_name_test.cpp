// The short names of serial ports shown in the status bar.
#include "link/port_name.h"

#include <gtest/gtest.h>

namespace tcs {
namespace {

TEST(ShortPortNameTest, KeepsTheLastPartAndANumberedTerminalsFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"/dev/ttyUSB0", "ttyUSB0"},
      {"/dev/ttyS1", "ttyS1"},
      {"/dev/pts/5", "pts/5"},  // "5" alone would say nothing
      {"pts/12", "pts/12"},
      {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", "usb-FTDI_FT232R-if00-port0"},
      {"/home/user/tcscan/build/demo/instrument", "instrument"},
      {"/dev/ttyUSB0/", "ttyUSB0"},
      {"COM3", "COM3"},
      {"/5", "5"},
      {"/", "/"},
      {"", ""},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(ShortPortName(path), name) << path;
}

}  // namespace
}  // namespace tcs
