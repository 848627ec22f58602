// Trimming of blanks at both ends of a text.
#include "support/trim.h"

namespace tcs {

std::string TrimBlanks(const std::string& text, Blanks blanks) {
  auto blank = [blanks](char c) {
    return blanks == Blanks::kSpacesOnly ? c == ' ' : static_cast<unsigned char>(c) <= ' ';
  };
  size_t first = 0;
  size_t last = text.size();
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

}  // namespace tcs
