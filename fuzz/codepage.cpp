// Fuzzing the conversions between code page 936 and UTF-8: whatever comes in, UTF-8 comes out
// valid, and converting back and forth never fails.
#include "support/codepage.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

using tcs::fuzz::Require;

namespace {

// Rejects stray continuation bytes, the overlong leads C0 and C1, lead bytes above F4, truncated
// sequences, overlong three- and four-byte forms, values above 10FFFF and surrogates. For example,
// ED A0 80 decodes to D800 and is refused.
bool ValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The sequence's last byte sits at index i + n, so it must be below the size.
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Two-byte forms need no lower bound here because a lead of at least C2 already gives at least
    // 80.
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

// Raw bytes go through both directions; the third check feeds them to Utf8ToCp936 even when they
// are not valid UTF-8.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string utf8 = tcs::Cp936ToUtf8(input);
  Require(ValidUtf8(utf8), "code page 936 to valid UTF-8");
  const std::string back = tcs::Utf8ToCp936(utf8);
  Require(ValidUtf8(tcs::Cp936ToUtf8(back)), "round trip");
  const std::string cp936 = tcs::Utf8ToCp936(input);
  Require(ValidUtf8(tcs::Cp936ToUtf8(cp936)), "UTF-8 to code page 936 and back");
  return 0;
}
