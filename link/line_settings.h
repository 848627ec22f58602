// The termios form of a port's line settings; used by the Linux side of the serial link only.
#pragma once

#include <termios.h>

namespace tcs {

// Makes `tio` raw 8-bit transfer without flow control, reads that never wait (VMIN = VTIME = 0),
// receiver on and modem lines ignored, then sets the speed, character size (5..8), parity
// (0 none, 1 odd, 2 even, 3 mark, 4 space) and stop bits (2 means two, else one).
// False, with `tio` partly changed, for a baud rate, size or parity code it does not know.
bool SetLineSettings(termios* tio, int baud, int stop_bits, int data_bits, int parity);

}  // namespace tcs
