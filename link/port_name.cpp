// The short name of a serial port: the last part of its path.
#include "link/port_name.h"

#include <algorithm>
#include <cctype>

namespace tcs {

namespace {

// The lambda takes unsigned char so that isdigit only ever sees values it is defined for, bytes
// above 127 included.
bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

std::string ShortPortName(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos || slash + 1 >= trimmed.size()) return trimmed;
  const std::string last = trimmed.substr(slash + 1);
  if (!AllDigits(last) || slash == 0) return last;
  // Trace "/dev/pts/5": slash is 8 and last is "5", the slash before it is at 4, so "pts/5" comes
  // back; "/5" already returned "5", as no folder precedes it.
  const size_t before = trimmed.rfind('/', slash - 1);
  const size_t start = before == std::string::npos ? 0 : before + 1;
  return trimmed.substr(start);
}

}  // namespace tcs
