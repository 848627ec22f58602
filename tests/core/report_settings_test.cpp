// The company lines: company.ini's lines as start-up reads them, its bytes as the dialog writes
// them, and the trimming of the values kept in memory.
#include <gtest/gtest.h>

#include <filesystem>

#include "reports/company_info.h"
#include "support/trim.h"
#include "tests/core/log_fixture.h"

namespace tcs {
namespace {

using Lines = std::vector<std::string>;

// CompanyLines splits raw bytes into lines as the cases show. CR LF, LF or CR each end a line, but
// LF followed by CR is two breaks. A last line without a break still counts, and an empty file
// gives no lines. A NUL ends the text, so anything after it is dropped. Only the first four lines
// are kept, with their blanks untouched.
TEST(CompanyLinesTest, LinesEndAtAnyBreakAndTheTextAtNul) {
  const struct {
    const char* what;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"empty file", "", {}},
      {"four CR LF lines", "a\r\nb\r\nc\r\nd\r\n", {"a", "b", "c", "d"}},
      {"no break after the last", "a\r\nb\r\nc\r\nd", {"a", "b", "c", "d"}},
      {"lone LF", "a\nb\nc\nd\n", {"a", "b", "c", "d"}},
      {"lone CR", "a\rb\rc\rd", {"a", "b", "c", "d"}},
      {"LF CR is two breaks", "a\n\rb\r\nc", {"a", "", "b", "c"}},
      {"four empty lines", "\r\n\r\n\r\n\r\n", {"", "", "", ""}},
      {"three empty lines", "\r\n\r\n\r\n", {"", "", ""}},
      {"one break", "\r\n", {""}},
      {"more than four", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n", {"1", "2", "3", "4"}},
      {"blanks kept", " a \r\n\tb\t\r\n  \r\nd ", {" a ", "\tb\t", "  ", "d "}},
      {"NUL ends the text", std::string("a\r\nb\0c\r\nd\r\ne\r\n", 14), {"a", "b"}},
      {"NUL first", std::string("\0a\r\nb\r\nc\r\nd\r\n", 13), {}},
      {"code page 936", "\xB9\xAB\xCB\xBE\r\nx\r\n", {"公司", "x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(CompanyLines(c.bytes), c.lines) << c.what;
}

// By default TrimBlanks drops, from both ends, every byte up to and including the space: tabs, CR,
// LF and controls such as 0x01 and 0x1F. It keeps DEL and the full-width space. kSpacesOnly drops
// only the space character itself.
TEST(TrimBlanksTest, BlanksAndControlCharactersOrSpacesOnlyAtBothEnds) {
  const struct {
    std::string text, trimmed;
  } cases[] = {
      {"", ""},         {"   ", ""},        {" a ", "a"},           {"\t a b \r\n", "a b"},
      {"a", "a"},       {"\x01x\x1F", "x"}, {" 公司 A ", "公司 A"}, {"　全角　", "　全角　"},
      {"\x7F", "\x7F"},  // DEL is above the space
  };
  for (const auto& c : cases) EXPECT_EQ(TrimBlanks(c.text), c.trimmed) << c.text;
  // Spaces only (the import's test for "." and ".." in a folder listing).
  const struct {
    std::string text, trimmed;
  } spaces[] = {{"  ..  ", ".."}, {"\t.", "\t."}, {" .\n", ".\n"}, {"   ", ""}, {"", ""}};
  // With kSpacesOnly a tab or a newline at either end stays, so " .\n" keeps its newline and "\t."
  // is unchanged.
  for (const auto& c : spaces) {
    EXPECT_EQ(TrimBlanks(c.text, Blanks::kSpacesOnly), c.trimmed) << c.text;
  }
}

// Fixture for company.ini in the fixture's folder. Filled gives four non-empty lines, so a test
// can see whether a load or a save left them untouched.
class CompanyFileTest : public LogFixture {
 protected:
  std::string Path() const { return dir_ + "company.ini"; }
  std::string Bytes() const { return ReadFile(Path()); }
  void Write(const std::string& bytes) { std::ofstream(Path(), std::ios::binary) << bytes; }
  CompanyInfo Filled() const {
    CompanyInfo info;
    info.lines = {"old name", "old address", "old phone", "old site"};
    return info;
  }
};

// A missing company.ini counts as success. The stale error text is cleared and the lines already
// in memory stay as they were.
TEST_F(CompanyFileTest, MissingFileChangesNothingAndIsNoError) {
  CompanyInfo info = Filled();
  std::string error = "stale";
  EXPECT_TRUE(LoadCompanyInfo(dir_, &info, &error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(info.lines, Filled().lines);
}

TEST_F(CompanyFileTest, FourLinesAreTakenAsTheyStand) {
  // The LF after " addr" and the CR LF after it end two lines, so the telephone comes out empty.
  // Blanks at both ends are kept and the fifth line is ignored.
  Write("\xB9\xAB\xCB\xBE A \r\n addr\n\r\n http://x.cn \r\nignored\r\n");
  CompanyInfo info;
  std::string error;
  EXPECT_TRUE(LoadCompanyInfo(dir_, &info, &error)) << error;
  EXPECT_EQ(info.Name(), "公司 A ");
  EXPECT_EQ(info.Address(), " addr");
  EXPECT_EQ(info.Telephone(), "");
  EXPECT_EQ(info.Website(), " http://x.cn ");
}

// A file with fewer than four lines fails. The error names the caption of the first line that is
// lacking and the file; the lines that were read are stored and the rest stay empty. In the last
// case the NUL inside the second line ends the text there, so only two lines count.
TEST_F(CompanyFileTest, FewerThanFourLinesFailAtTheMissingLine) {
  const struct {
    std::string bytes;
    Lines taken;
    const char* missing;
  } cases[] = {
      {"", {}, "公司名称"},
      {"name\r\naddress\r\n", {"name", "address"}, "公司电话"},
      {"name\r\naddress\r\nphone", {"name", "address", "phone"}, "公司网址"},
      {std::string("name\r\naddr\0ess\r\nphone\r\nsite\r\n", 29), {"name", "addr"}, "公司电话"},
  };
  for (const auto& c : cases) {
    Write(c.bytes);
    CompanyInfo info;
    std::string error;
    EXPECT_FALSE(LoadCompanyInfo(dir_, &info, &error));
    EXPECT_NE(error.find(c.missing), std::string::npos) << error;
    EXPECT_NE(error.find("company.ini"), std::string::npos) << error;
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(info.lines[i], i < c.taken.size() ? c.taken[i] : "") << i;
    }
  }
}

// A directory in place of the file makes the read fail, and the error names that path.
TEST_F(CompanyFileTest, UnreadableFileIsAnError) {
  std::filesystem::create_directory(Path());
  CompanyInfo info = Filled();
  std::string error;
  EXPECT_FALSE(LoadCompanyInfo(dir_, &info, &error));
  EXPECT_NE(error.find(Path()), std::string::npos) << error;
}

// Saving writes each text exactly as typed, with CR LF after every line, empty ones included. The
// copies kept in memory are trimmed.
TEST_F(CompanyFileTest, SavingWritesAsTypedAndKeepsTrimmedTextsInMemory) {
  CompanyInfo info = Filled();
  std::string error;
  ASSERT_TRUE(SaveCompanyInfo(dir_, {"", "", "", ""}, &info, &error)) << error;
  EXPECT_EQ(Bytes(), "\r\n\r\n\r\n\r\n");
  EXPECT_EQ(info.lines, (std::array<std::string, 4>{"", "", "", ""}));

  // The file gets the typed texts with their blanks in code page 936, while memory keeps them
  // trimmed. An all-blank website becomes empty.
  ASSERT_TRUE(SaveCompanyInfo(dir_, {" 公司 A ", "\t地址", "电话 ", "  "}, &info, &error));
  EXPECT_EQ(Bytes(), " \xB9\xAB\xCB\xBE A \r\n\t\xB5\xD8\xD6\xB7\r\n\xB5\xE7\xBB\xB0 \r\n  \r\n");
  EXPECT_EQ(info.lines, (std::array<std::string, 4>{"公司 A", "地址", "电话", ""}));

  // The next start-up reads the blanks back.
  CompanyInfo next;
  ASSERT_TRUE(LoadCompanyInfo(dir_, &next, &error)) << error;
  EXPECT_EQ(next.lines, (std::array<std::string, 4>{" 公司 A ", "\t地址", "电话 ", "  "}));

  // In memory a text is what the file holds: characters the code page lacks are '?' there too.
  ASSERT_TRUE(SaveCompanyInfo(dir_, {"a😀", "b", "c", "d"}, &info, &error));
  EXPECT_EQ(info.Name(), "a?");
}

// A directory at the file's path makes the write fail. The error names the path and the four lines
// in memory keep their old values.
TEST_F(CompanyFileTest, FailedSaveKeepsTheValues) {
  std::filesystem::create_directory(Path());
  CompanyInfo info = Filled();
  std::string error;
  EXPECT_FALSE(SaveCompanyInfo(dir_, {"a", "b", "c", "d"}, &info, &error));
  EXPECT_NE(error.find(Path()), std::string::npos) << error;
  EXPECT_EQ(info.lines, Filled().lines);
}

}  // namespace
}  // namespace tcs
