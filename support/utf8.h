// Decoding UTF-8 text one character at a time.
#pragma once

#include <cstddef>
#include <string>

namespace tcs {

// The length of the well-formed UTF-8 sequence at text[i] (1 to 4) and its code point; 0 when
// the bytes there are not one (a stray continuation byte, a cut or overlong sequence, a
// surrogate, a value above U+10FFFF). i must be inside the text.
size_t DecodeUtf8At(const std::string& text, size_t i, unsigned* code);

}  // namespace tcs
