#include "support/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tcs {
namespace {

TEST(CodepageTest, ConvertsBothWays) {
  const struct {
    const char* utf8;
    std::string cp936;
  } cases[] = {
      {"", ""},
      {"COM3\r\n", "COM3\r\n"},
      {"中文", "\xD6\xD0\xCE\xC4"},
      {"自动选择", "\xD7\xD4\xB6\xAF\xD1\xA1\xD4\xF1"},
      {"测试 25.0℃", "\xB2\xE2\xCA\xD4 25.0\xA1\xE6"},
      {"€", "\x80"},  // the one single-byte character above ASCII
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToCp936(c.utf8), c.cp936) << c.utf8;
    EXPECT_EQ(Cp936ToUtf8(c.cp936), c.utf8) << c.utf8;
  }
}

TEST(CodepageTest, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToCp936("a😀b"), "a?b");
  EXPECT_EQ(Utf8ToCp936("😀😀中"), "??\xD6\xD0");
  // Bytes that are not UTF-8: a stray byte, a cut-off sequence at the end.
  EXPECT_EQ(Utf8ToCp936("x\xFFy"), "x?y");
  EXPECT_EQ(Utf8ToCp936("中\xE4\xB8"), "\xD6\xD0?");
}

TEST(CodepageTest, InvalidBytesBecomeReplacementCharacters) {
  // A lone lead byte at the end; 0xFF, which is never valid.
  EXPECT_EQ(Cp936ToUtf8("\xD6\xD0\x81"), "中\xEF\xBF\xBD");
  EXPECT_EQ(Cp936ToUtf8("a\xFF"
                        "b"),
            "a\xEF\xBF\xBD"
            "b");
  // A lead byte before an ASCII digit: the digit is kept.
  EXPECT_EQ(Cp936ToUtf8("\x81"
                        "0\xD6\xD0"),
            "\xEF\xBF\xBD"
            "0中");
}

TEST(CodepageTest, ThreadsConvertIndependently) {
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 500; ++i) {
        const std::string text = "线程" + std::to_string(t) + "行" + std::to_string(i) + "😀";
        const std::string expected = "线程" + std::to_string(t) + "行" + std::to_string(i) + "?";
        if (Cp936ToUtf8(Utf8ToCp936(text)) != expected) ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace tcs
