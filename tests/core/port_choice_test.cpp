// The port choice and its file com.set, byte for byte in code page 936.
#include "link/port_choice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "support/app_dir.h"
#include "tests/core/log_fixture.h"

namespace tcs {
namespace {

namespace fs = std::filesystem;

// "自动选择" in code page 936.
const char kAutoSelectGbk[] = "\xD7\xD4\xB6\xAF\xD1\xA1\xD4\xF1";

// The choice of a temporary program folder.
class PortChoiceTest : public LogFixture {
 protected:
  // Runs the base SetUp first, then points a new PortChoice at dir_, so each test starts with its
  // own choice object on its own folder.
  void SetUp() override {
    LogFixture::SetUp();
    choice_ = std::make_unique<PortChoice>(dir_);
  }
  std::unique_ptr<PortChoice> choice_;

  // No separator is added between dir_ and the file name, so dir_ ends in one; the test's dir_ +
  // "no-such-folder/" relies on the same.
  std::string ComSet() const { return dir_ + "com.set"; }
  // Binary mode keeps CR LF and the code-page-936 bytes exactly as given. The temporary stream is
  // flushed and closed at the end of the statement, so the file is complete before the next call
  // reads it.
  void WriteComSet(const std::string& bytes) const {
    std::ofstream(ComSet(), std::ios::binary) << bytes;
  }
  std::string ReadComSet() const { return ReadFile(ComSet()); }
};

TEST_F(PortChoiceTest, SaveWritesOneCrLfLineInCodePage936AndLoadReadsItBack) {
  struct Case {
    std::string choice;
    std::string bytes;
  };
  const Case cases[] = {
      {kAutoSelect, std::string(kAutoSelectGbk) + "\r\n"},
      {"/dev/ttyUSB0", "/dev/ttyUSB0\r\n"},
      {"", "\r\n"},  // OK with nothing selected
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    // Each save is preceded by a longer two-line file. A save that only overwrote the start of the
    // file would leave its tail behind and fail the byte check.
    WriteComSet("a longer line that must be replaced entirely\r\nsecond\r\n");
    ASSERT_TRUE(choice_->Save(c.choice));
    EXPECT_EQ(choice_->Get(), c.choice);
    EXPECT_EQ(ReadComSet(), c.bytes);

    // The in-memory choice is changed before Load. This shows that Load takes its value from the
    // file and also replaces what Get returns.
    choice_->Set("something else");
    EXPECT_EQ(choice_->Load(), c.choice);
    EXPECT_EQ(choice_->Get(), c.choice);
  }
}

TEST_F(PortChoiceTest, LoadTakesTheFirstLineWithoutItsLineEnd) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string choice;
  };
  const Case cases[] = {
      {"CR LF, more lines", "/dev/ttyS1\r\n/dev/ttyS2\r\n", "/dev/ttyS1"},
      {"LF", "/dev/pts/5\n", "/dev/pts/5"},
      {"lone CR", "/dev/ttyS1\r/dev/ttyS2", "/dev/ttyS1"},
      {"no line end", "/dev/ttyACM0", "/dev/ttyACM0"},
      {"code page 936", std::string(kAutoSelectGbk) + "\r\n", kAutoSelect},
      {"empty first line", "\r\n/dev/ttyS1\r\n", ""},
      {"empty file", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteComSet(c.bytes);
    // The choice is set to a value no case expects, so a Load that kept the old choice would show
    // it.
    choice_->Set("previous");
    EXPECT_EQ(choice_->Load(), c.choice);
    EXPECT_EQ(choice_->Get(), c.choice);
  }
}

TEST_F(PortChoiceTest, MissingFileClearsTheChoice) {
  choice_->Set("previous");
  EXPECT_EQ(choice_->Load(), "");
  EXPECT_EQ(choice_->Get(), "");
}

TEST_F(PortChoiceTest, SaveReportsAFileItCannotWrite) {
  // The folder named here does not exist. Save must fail without creating it, yet the choice in
  // memory still takes the new value.
  PortChoice elsewhere(dir_ + "no-such-folder/");
  EXPECT_FALSE(elsewhere.Save("/dev/ttyS0"));
  EXPECT_FALSE(fs::exists(dir_ + "no-such-folder"));
  EXPECT_EQ(elsewhere.Get(), "/dev/ttyS0");  // the choice holds for this run all the same
}

}  // namespace
}  // namespace tcs
