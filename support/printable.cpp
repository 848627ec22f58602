#include "support/printable.h"

namespace tcs {

namespace {

// The length of the well-formed UTF-8 sequence at text[i] (1 to 4) and its code point; 0 when
// the bytes there are not one (a stray continuation byte, a cut or overlong sequence, a
// surrogate, a value above U+10FFFF).
size_t ShownUtf8Sequence(const std::string& text, size_t i, unsigned* code) {
  const auto byte = [&text](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned lead = byte(i);
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  size_t length;
  unsigned value;
  unsigned minimum;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    value = value << 6 | (byte(i + k) & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

bool IsShownAsControl(unsigned code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// Shows the text character by character; stops after max_chars characters with "…".
std::string ShownText(const std::string& text, bool keep_lines, size_t max_chars) {
  std::string shown;
  size_t chars = 0;
  for (size_t i = 0; i < text.size();) {
    if (chars == max_chars) {
      shown += "…";
      break;
    }
    unsigned code = 0;
    const size_t length = ShownUtf8Sequence(text, i, &code);
    if (length == 0) {
      shown += '?';
      ++i;
    } else if (IsShownAsControl(code) && !(keep_lines && (code == '\n' || code == '\t'))) {
      shown += '?';
      i += length;
    } else {
      shown.append(text, i, length);
      i += length;
    }
    ++chars;
  }
  return shown;
}

}  // namespace

std::string PrintableText(const std::string& text) {
  return ShownText(text, true, std::string::npos);
}

std::string PrintableExcerpt(const std::string& text, size_t max_chars) {
  return ShownText(text, false, max_chars);
}

}  // namespace tcs
