// Text from outside the program (a file's bytes, a name typed elsewhere) made fit to be shown on
// a terminal or in a box.
#pragma once

#include <cstddef>
#include <string>

namespace tcs {

// The text with every character that a terminal would take as a control (C0 and C1 controls,
// DEL; also a carriage return, which would write over the line) and every byte that is not part
// of well-formed UTF-8 shown as "?". Line feeds and tabs stay.
std::string PrintableText(const std::string& text);

// A value quoted in a message: PrintableText on one line (line feeds and tabs shown as "?" too),
// at most max_chars characters, the rest cut with "…".
std::string PrintableExcerpt(const std::string& text, size_t max_chars);

}  // namespace tcs
