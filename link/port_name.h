// The short name of a serial port for narrow places (the status bar): "ttyUSB0" for
// "/dev/ttyUSB0", "pts/5" for "/dev/pts/5", the file name of any other path.
#pragma once

#include <string>

namespace tcs {

// The last part of the path; a last part that is only a number keeps the folder before it
// ("pts/5"), as the number alone says nothing. A name without a folder stays as it is.
std::string ShortPortName(const std::string& path);

}  // namespace tcs
