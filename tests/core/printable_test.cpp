// Text from outside shown safely: controls and bytes that are not UTF-8 become "?", characters
// stay whole, and an excerpt is cut by characters, not bytes.
#include "support/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace tcs {
namespace {

TEST(PrintableTest, ControlsAndBrokenBytesAreShownAsQuestionMarks) {
  const struct {
    std::string in;
    std::string text;     // PrintableText
    std::string excerpt;  // PrintableExcerpt(in, 4)
  } cases[] = {
      {"温度 ℃ 🌡", "温度 ℃ 🌡", "温度 ℃…"},
      {"a\nb\tc", "a\nb\tc", "a?b?…"},
      {"\x1B[2J\r", "?[2J?", "?[2J…"},
      {"\xC2\x9B" "1m", "?1m", "?1m"},           // CSI, a C1 control, in UTF-8
      {"\x7F\xC2\xA0", "?\xC2\xA0", "?\xC2\xA0"},  // DEL; a no-break space is a character
      {"\xC0\xAF" "x", "??x", "??x"},             // an overlong '/'
      {"\xED\xA0\x80", "???", "???"},             // a surrogate
      {"\xF4\x90\x80\x80", "????", "????"},       // above U+10FFFF
      {"\xE6\x98", "??", "??"},                   // a character cut short
      {"\xE6\x98" "a", "??a", "??a"},
      {"\x80\xBF", "??", "??"},                   // continuation bytes alone
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PrintableText(c.in), c.text) << c.in;
    EXPECT_EQ(PrintableExcerpt(c.in, 4), c.excerpt) << c.in;
  }
  EXPECT_EQ(PrintableExcerpt("通道通道", 4), "通道通道");  // exactly four: nothing cut
  EXPECT_EQ(PrintableExcerpt("", 4), "");
}

}  // namespace
}  // namespace tcs
