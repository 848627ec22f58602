/*
 * Replaces each control character and each byte of malformed UTF-8 with one "?", optionally
 * keeping line feeds and tabs, and optionally cutting the text after a number of characters.
 */
#include "support/printable.h"

#include "support/utf8.h"

namespace tcs {

namespace {

bool IsShownAsControl(unsigned code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// Shows the text character by character; stops after max_chars characters with "…".
std::string ShownText(const std::string& text, bool keep_lines, size_t max_chars) {
  std::string shown;
  size_t chars = 0;
  for (size_t i = 0; i < text.size();) {
    // The limit is checked before decoding, so "…" is added only when characters remain; with npos
    // as the limit it is never reached.
    if (chars == max_chars) {
      shown += "…";
      break;
    }
    unsigned code = 0;
    const size_t length = DecodeUtf8At(text, i, &code);
    // A byte that starts no well-formed sequence becomes one "?" and counts as one character, and
    // decoding resumes at the next byte.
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
