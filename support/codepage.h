// Conversions between UTF-8 (inside the program) and code page 936 (GBK, in com.set,
// company.ini and the log files).
#pragma once

#include <string>

namespace tcs {

// Characters that code page 936 cannot hold become '?'.
std::string Utf8ToCp936(const std::string& utf8);
// Invalid byte sequences become U+FFFD.
std::string Cp936ToUtf8(const std::string& cp936);
// True when every byte is below 0x80: the text reads the same in both.
bool IsAscii(const std::string& text);

}  // namespace tcs
