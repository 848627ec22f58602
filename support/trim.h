// Trimming of blanks and control characters at both ends of a text.
#pragma once

#include <string>

namespace tcs {

// The text without its leading and trailing bytes up to and including the space (blanks and
// control characters). Bytes of multi-byte characters (UTF-8 or code page 936) are all above it.
std::string TrimBlanks(const std::string& text);

}  // namespace tcs
