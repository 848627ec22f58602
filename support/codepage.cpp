#include "support/codepage.h"

#include <iconv.h>

#include <cerrno>

namespace tcs {
namespace {

// One conversion descriptor per thread and direction: iconv_t must not be shared between
// threads, and opening one per call would cost more than most conversions.
class Converter {
 public:
  Converter(const char* to, const char* from) {
    cd_ = iconv_open(to, from);
    // glibc knows code page 936 as "CP936" and as "GBK"; take whichever is there.
    if (cd_ == kInvalid && std::string(to) == "CP936") cd_ = iconv_open("GBK", from);
    if (cd_ == kInvalid && std::string(from) == "CP936") cd_ = iconv_open(to, "GBK");
  }
  ~Converter() {
    if (cd_ != kInvalid) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != kInvalid; }

  // Converts input; at a sequence it cannot convert, calls skip(rest, rest_size, out), which
  // appends a replacement and returns how many input bytes to drop (at least 1).
  template <typename Skip>
  std::string Run(const std::string& input, Skip skip) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    char buffer[1024];
    char* in = const_cast<char*>(input.data());
    size_t in_left = input.size();
    while (in_left > 0) {
      char* dst = buffer;
      size_t dst_left = sizeof(buffer);
      const size_t result = iconv(cd_, &in, &in_left, &dst, &dst_left);
      out.append(buffer, dst - buffer);
      if (result != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (a sequence cut off at the end): replace and go past it.
      size_t drop = skip(reinterpret_cast<const unsigned char*>(in), in_left, &out);
      if (drop > in_left) drop = in_left;
      in += drop;
      in_left -= drop;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    char* dst = buffer;
    size_t dst_left = sizeof(buffer);
    iconv(cd_, nullptr, nullptr, &dst, &dst_left);
    out.append(buffer, dst - buffer);
    return out;
  }

 private:
  static inline const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);
  iconv_t cd_;
};

// How many bytes at s make up one character, or the part of one that is there: a lead byte
// and the continuation bytes that follow it (one byte when s does not start a sequence).
size_t Utf8CharacterLength(const unsigned char* s, size_t size) {
  const unsigned char lead = s[0];
  size_t length;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else {
    return 1;
  }
  size_t taken = 1;
  while (taken < length && taken < size && (s[taken] & 0xC0) == 0x80) ++taken;
  return taken;
}

}  // namespace

std::string Utf8ToCp936(const std::string& utf8) {
  if (IsAscii(utf8)) return utf8;
  thread_local Converter converter("CP936", "UTF-8");
  if (!converter.ok()) return utf8;
  return converter.Run(utf8, [](const unsigned char* rest, size_t size, std::string* out) {
    // One '?' per character that code page 936 lacks, or per stray byte.
    out->push_back('?');
    return Utf8CharacterLength(rest, size);
  });
}

std::string Cp936ToUtf8(const std::string& cp936) {
  if (IsAscii(cp936)) return cp936;
  thread_local Converter converter("UTF-8", "CP936");
  if (!converter.ok()) return cp936;
  return converter.Run(cp936, [](const unsigned char* rest, size_t size, std::string* out) {
    out->append("\xEF\xBF\xBD");
    // A lead byte with a well-formed trail byte is one unknown character; anything else is a
    // single bad byte, and the next byte starts afresh.
    const bool pair = size >= 2 && rest[0] >= 0x81 && rest[0] <= 0xFE && rest[1] >= 0x40 &&
                      rest[1] <= 0xFE && rest[1] != 0x7F;
    return pair ? size_t{2} : size_t{1};
  });
}

bool IsAscii(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace tcs
