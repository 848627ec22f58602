// Trimming of blanks at both ends of a text.
#pragma once

#include <string>

namespace tcs {

// What counts as a blank at the ends of a text.
enum class Blanks {
  kWithControls,  // the space and every byte below it: tabs, line ends, other control characters
  kSpacesOnly,    // the space alone
};

// The text without its leading and trailing blanks. Bytes of multi-byte characters (UTF-8 or
// code page 936) are all above the space, so they are never taken for blanks.
std::string TrimBlanks(const std::string& text, Blanks blanks = Blanks::kWithControls);

}  // namespace tcs
