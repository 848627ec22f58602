// The workbook writer: what the content calls build, read back from the saved file; failures of
// content calls and of saving; saves never replace a file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "reports/workbook.h"
#include "tests/core/file_size_limit.h"
#include "tests/core/xlsx_fixture.h"

namespace tcs {
namespace {

namespace fs = std::filesystem;

// A point is 12700 EMU and a pixel at 96 dpi is 9525 EMU; these are the units the saved sheet uses
// for picture anchors and sizes.
constexpr long long kEmuPerPoint = 12700;
constexpr long long kEmuPerPixel = 9525;

// Each test gets its own folder from mkdtemp, and TearDown removes it with everything in it. The
// error_code form of remove_all keeps a failed cleanup from throwing.
class WorkbookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the six X's in place, so the pattern must be a writable array rather than a
    // string literal.
    char pattern[] = "/tmp/tcs_workbook_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = std::string(pattern) + "/";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Writes the bytes under the given name in the test folder and returns the full path, ready to
  // pass to InsertPicture.
  std::string Picture(const std::string& name, const std::string& bytes) {
    xlsx::WriteBytes(dir_ + name, bytes);
    return dir_ + name;
  }
  // Files in the folder, to see that a save leaves nothing behind.
  int FileCount() const {
    int n = 0;
    // Only regular files count, so a save that left a temporary file beside its result would raise
    // the count.
    for (const auto& e : fs::directory_iterator(dir_)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }
  std::string dir_;
};

// ParseBlock takes one cell or a first:last block, with letters in either case, and returns
// 1-based rows and columns. Z is column 26 and AA is 27, and XFD1048576 is the largest cell
// accepted.
TEST(WorkbookAddressTest, ParsesCellsAndBlocks) {
  const struct {
    const char* text;
    int r1, c1, r2, c2;
  } good[] = {
      {"A1", 1, 1, 1, 1},
      {"a1:h22", 1, 1, 22, 8},
      {"H52", 52, 8, 52, 8},
      {"Z9:AA10", 9, 26, 10, 27},
      {"XFD1048576", 1048576, 16384, 1048576, 16384},
  };
  for (const auto& g : good) {
    const CellBlock b = ParseBlock(g.text);
    EXPECT_EQ(b.first_row, g.r1) << g.text;
    EXPECT_EQ(b.first_column, g.c1) << g.text;
    EXPECT_EQ(b.last_row, g.r2) << g.text;
    EXPECT_EQ(b.last_column, g.c2) << g.text;
  }
  // Each of these throws WorkbookError: empty parts, row 0, a leading zero, a block ending before
  // it starts, anything past column XFD or row 1048576, and a non-ASCII letter.
  for (const char* bad : {"", "A", "1", "1A", "A0", "A01", "A1:", ":A1", "A1:B", "A1B2", "XFE1",
                          "A1048577", "B2:A1", "A1:H1:", "A-1", "Ä1"}) {
    EXPECT_THROW(ParseBlock(bad), WorkbookError) << bad;
  }
}

// A little of everything is built and then read back from the saved file, so each check is of what
// reached the disk, not of the Workbook's own state.
TEST_F(WorkbookTest, SizesMergesFontsCentringAndBordersReadBack) {
  Workbook book;
  book.SetColumnWidth(1, 10);
  book.SetColumnWidth(3, 5);
  book.SetRowHeight(2, 240.0 / 7);
  book.Merge(ParseBlock("A1:H1"));
  book.SetText(1, 1, "公司名称：  Tab\tand <&> \"quoted\"  ");
  book.SetFontSize(ParseBlock("A1:H1"), 9);
  book.SetText(2, 2, "title");
  book.SetFontName(ParseBlock("B2"), "黑体");
  book.SetFontSize(ParseBlock("B2"), 15);
  book.Centre(ParseBlock("B2:C3"));
  book.ThinBorders(ParseBlock("B3:D4"));
  book.Merge(ParseBlock("C10:D11"));
  book.Merge(ParseBlock("E5"));  // a single cell stays as it is
  book.SaveAs(dir_ + "book.xls");

  const xlsx::Sheet sheet = xlsx::ReadSheet(dir_ + "book.xls");
  ASSERT_TRUE(sheet.read);
  // Width 10 characters is 75 pixels, stored as 10 + 5/7 rounded to 1/256.
  EXPECT_EQ(sheet.column_widths, (std::map<int, double>{{1, 10.7109375}, {3, 5.7109375}}));
  ASSERT_EQ(sheet.row_heights.size(), 1u);
  EXPECT_NEAR(sheet.row_heights.at(2), 34.285714285714285, 1e-9);
  EXPECT_EQ(sheet.merges, (std::vector<std::string>{"A1:H1", "C10:D11"}));

  const xlsx::Cell& a1 = sheet.At("A1");
  EXPECT_EQ(a1.text, "公司名称：  Tab\tand <&> \"quoted\"  ");
  EXPECT_EQ(a1.font_size, 9);
  // A cell with no font name set reads back with the default Calibri.
  EXPECT_EQ(a1.font_name, "Calibri");
  EXPECT_FALSE(a1.centred);
  EXPECT_FALSE(a1.thin_all_round);
  // The font of a merged block is on all of its cells.
  EXPECT_EQ(sheet.At("H1").font_size, 9);
  EXPECT_EQ(sheet.At("H1").text, "");

  EXPECT_EQ(sheet.At("B2").text, "title");
  EXPECT_EQ(sheet.At("B2").font_name, "黑体");
  EXPECT_EQ(sheet.At("B2").font_size, 15);
  EXPECT_TRUE(sheet.At("B2").centred);
  EXPECT_TRUE(sheet.At("C3").centred);
  // D3 lies outside the centred block B2:C3, so it is not centred, though it does get borders.
  EXPECT_FALSE(sheet.At("D3").centred);
  for (const char* cell : {"B3", "C3", "D3", "B4", "C4", "D4"}) {
    EXPECT_TRUE(sheet.At(cell).thin_all_round) << cell;
  }
  for (const char* cell : {"B2", "A3", "E3", "B5"}) {
    EXPECT_FALSE(sheet.At(cell).thin_all_round) << cell;
  }
  EXPECT_TRUE(sheet.pictures.empty());
  // Without FitOnOneA4Page no page setup is written at all.
  EXPECT_TRUE(sheet.page_setup.empty());
  EXPECT_FALSE(sheet.fit_to_page);
}

TEST_F(WorkbookTest, BlockRectsInPoints) {
  Workbook book;
  // Default columns are 64 pixels (48 points), default rows 15 points.
  EXPECT_EQ(Workbook::ColumnPoints(Workbook::kDefaultColumnWidth), 48);
  EXPECT_EQ(Workbook::ColumnPoints(10), 56.25);
  EXPECT_EQ(Workbook::ColumnPoints(0.5), 4.5);
  EXPECT_EQ(Workbook::ColumnPoints(0), 0);
  // With default sizes, B3 starts after column A's 48 points and two 15-point rows. Two columns
  // give a width of 96 and two rows a height of 30.
  PointRect r = book.Rect(ParseBlock("B3:C4"));
  EXPECT_EQ(r.left, 48);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.width, 96);
  EXPECT_EQ(r.height, 30);

  for (int c = 1; c <= 8; ++c) book.SetColumnWidth(c, 10);
  book.SetRowHeight(5, 240.0 / 7);
  book.SetRowHeight(30, 20);
  // Above row 25 lie 23 default rows plus row 5 at 240/7, so top = 345 + 34.29. Eight columns of
  // 56.25 give 450. Rows 25 to 50 are 26 rows, one of them row 30 at 20, so the height is 25 × 15
  // + 20.
  r = book.Rect(ParseBlock("A25:H50"));
  EXPECT_EQ(r.left, 0);
  EXPECT_NEAR(r.top, 23 * 15 + 240.0 / 7, 1e-9);
  EXPECT_EQ(r.width, 450);
  EXPECT_EQ(r.height, 25 * 15 + 20);
  r = book.Rect(ParseBlock("I1"));
  EXPECT_EQ(r.left, 450);
  EXPECT_EQ(r.width, 48);
}

TEST_F(WorkbookTest, PicturePlacedInPointsReadsBack) {
  // A 24-bit BMP and a PNG of 144 dpi: each shows at the size asked for, whatever its pixels.
  const struct {
    const char* name;
    std::string bytes;
  } pictures[] = {{"chart.jpg", xlsx::MakeBmp(600, 300)},
                  {"chart.png", xlsx::MakePngHeader(1200, 500, 144)},
                  {"plain.png", xlsx::MakePngHeader(31, 17, 0)}};
  // The file named chart.jpg holds BMP bytes and is still accepted, so the format is not taken
  // from the extension.
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.name);
    Workbook book;
    for (int c = 1; c <= 8; ++c) book.SetColumnWidth(c, 10);
    book.SetRowHeight(5, 240.0 / 7);
    const PointRect block = book.Rect(ParseBlock("A25:H50"));
    // The rectangle is inset one point on each side of A25:H50, giving 450 − 2 = 448 by 390 − 2 =
    // 388 points.
    book.InsertPicture(Picture(p.name, p.bytes),
                       {block.left + 1, block.top + 1, block.width - 2, block.height - 2});
    // Off the first column: starts in column C (after two columns of 56.25 points) + 3 points.
    book.InsertPicture(Picture(p.name, p.bytes), {115.5, 10, 30, 12});
    // SaveAs returns the path it actually wrote, and that path is read back here.
    const xlsx::Sheet sheet = xlsx::ReadSheet(book.SaveAs(dir_ + p.name + ".xls"));
    ASSERT_EQ(sheet.pictures.size(), 2u);
    const xlsx::Picture& a = sheet.pictures[0];
    EXPECT_EQ(a.from_col, 0);
    EXPECT_EQ(a.from_row, 24);
    // Corner offsets are whole pixels: 1 point is one pixel (0.75 point).
    EXPECT_EQ(a.from_col_off, kEmuPerPixel);
    EXPECT_EQ(a.from_row_off, kEmuPerPixel);
    EXPECT_EQ(a.cx, 448 * kEmuPerPoint);
    EXPECT_EQ(a.cy, 388 * kEmuPerPoint);
    EXPECT_EQ(a.to_col, 7);
    EXPECT_EQ(a.to_row, 49);
    const xlsx::Picture& b = sheet.pictures[1];
    // The start at 115.5 points is 3 points past column C's left edge at 112.5, and 3 points is 4
    // pixels of 9525 EMU.
    EXPECT_EQ(b.from_col, 2);
    EXPECT_EQ(b.from_col_off, 4 * kEmuPerPixel);
    EXPECT_EQ(b.from_row, 0);
    EXPECT_EQ(b.from_row_off, 13 * kEmuPerPixel);  // 10 points
    EXPECT_EQ(b.cx, 30 * kEmuPerPoint);
    EXPECT_EQ(b.cy, 12 * kEmuPerPoint);
  }
}

// Only a cell at row 60 is set. The print setup asks for paper size 9 (A4), portrait, scaled to
// one page across and one down.
TEST_F(WorkbookTest, PrintSetupFitsTheSheetOnOneA4PagePortrait) {
  Workbook book;
  book.SetText(60, 1, "x");
  book.FitOnOneA4Page();
  book.SaveAs(dir_ + "print.xls");
  const xlsx::Sheet sheet = xlsx::ReadSheet(dir_ + "print.xls");
  EXPECT_TRUE(sheet.fit_to_page);
  EXPECT_EQ(xlsx::Attr(sheet.page_setup, "paperSize"), "9");
  EXPECT_EQ(xlsx::Attr(sheet.page_setup, "orientation"), "portrait");
  // Both 1 (a missing attribute means 1).
  for (const char* a : {"fitToWidth", "fitToHeight"}) {
    const std::string v = xlsx::Attr(sheet.page_setup, a);
    EXPECT_TRUE(v.empty() || v == "1") << a << "=" << v;
  }
}

// Each bad call throws WorkbookError with a message naming what was wrong, and the book is left as
// it was before that call.
TEST_F(WorkbookTest, FailedContentCallsSayWhyAndLeaveTheBookAsItWas) {
  Workbook book;
  book.Merge(ParseBlock("A1:H1"));
  book.SetText(2, 1, "kept");
  // Runs a call and returns the WorkbookError text, or a marker if nothing was thrown. All the
  // calls run here, in order, while the cases array is built.
  const auto message = [](auto call) {
    try {
      call();
    } catch (const WorkbookError& e) {
      return std::string(e.what());
    }
    return std::string("<no error>");
  };
  const std::string missing = dir_ + "no such picture.jpg";
  const std::string junk = Picture("junk.jpg", "not a picture at all");
  const std::string bmp32 = Picture("deep.bmp", xlsx::MakeBmp(10, 10, 32));
  // A valid BMP cut short at 30 bytes.
  const std::string cut = Picture("cut.bmp", xlsx::MakeBmp(10, 10).substr(0, 30));
  const PointRect place{1, 1, 10, 10};
  const struct {
    const char* what;
    std::string error;
    std::string contains;
  } cases[] = {
      {"overlapping merge", message([&] { book.Merge(ParseBlock("H1:I2")); }), "A1:H1"},
      {"missing picture", message([&] { book.InsertPicture(missing, place); }), missing},
      {"not a picture", message([&] { book.InsertPicture(junk, place); }), junk},
      {"32-bit BMP", message([&] { book.InsertPicture(bmp32, place); }), "24"},
      {"cut BMP", message([&] { book.InsertPicture(cut, place); }), cut},
      {"empty place", message([&] {
         // A zero width is refused even for a picture that loads, and the message names that file.
         book.InsertPicture(Picture("ok.bmp", xlsx::MakeBmp(4, 4)), {0, 0, 0, 10});
       }),
       "ok.bmp"},
      {"row 0", message([&] { book.SetText(0, 1, "x"); }), "0"},
      {"column past the sheet", message([&] {
         // Column 16385 is one past XFD, the last column ParseBlock accepts.
         book.Centre({1, 1, 1, 16385});
       }),
       "16385"},
      {"reversed block", message([&] {
         // A block ending above its start is refused, and the message shows it as A5:A4.
         book.ThinBorders({5, 1, 4, 1});
       }),
       "A5:A4"},
      {"font size", message([&] {
         book.SetFontSize({1, 1, 1, 1}, 0);
       }),
       "0"},
      {"row height", message([&] { book.SetRowHeight(1, -1); }), ""},
      {"column width", message([&] { book.SetColumnWidth(1, 256); }), ""},
      {"long text", message([&] { book.SetText(3, 1, std::string(32768, 'x')); }), "32767"},
  };
  // An empty expected text only checks that something was thrown, as for the row height and column
  // width cases.
  for (const auto& c : cases) {
    EXPECT_NE(c.error, "<no error>") << c.what;
    EXPECT_NE(c.error.find(c.contains), std::string::npos) << c.what << ": " << c.error;
  }
  // The book still matches its state before the failures: one merge, no picture, and no A1 cell
  // left behind by the refused font size.
  EXPECT_EQ(book.Merges().size(), 1u);
  EXPECT_TRUE(book.Pictures().empty());
  EXPECT_EQ(book.Cells().count({1, 1}), 0u);

  // The book is saved all the same, with what the calls before built.
  book.SaveAs(dir_ + "after failure.xls");
  const xlsx::Sheet sheet = xlsx::ReadSheet(dir_ + "after failure.xls");
  EXPECT_EQ(sheet.merges, std::vector<std::string>{"A1:H1"});
  EXPECT_EQ(sheet.At("A2").text, "kept");
  // The refused long text left A3 empty.
  EXPECT_EQ(sheet.At("A3").text, "");
  // A text of exactly the limit is fine.
  book.SetText(3, 1, std::string(32767, 'x'));
}

// SaveAs never overwrites a file. When the name is taken it tries _2, then _3, before the
// extension, and returns the path it used; the older file keeps its bytes.
TEST_F(WorkbookTest, SavingNeverReplacesAFileAndAFailedSaveLeavesNothing) {
  const std::string path = dir_ + "20240305090702_测试报告.xls";
  xlsx::WriteBytes(path, "an older file");
  Workbook first;
  first.SetText(1, 1, "first");
  EXPECT_EQ(first.SaveAs(path), dir_ + "20240305090702_测试报告_2.xls");
  Workbook second;
  second.SetText(1, 1, "second");
  EXPECT_EQ(second.SaveAs(path), dir_ + "20240305090702_测试报告_3.xls");
  EXPECT_EQ(xlsx::ReadSheet(dir_ + "20240305090702_测试报告_2.xls").At("A1").text, "first");
  EXPECT_EQ(xlsx::ReadSheet(dir_ + "20240305090702_测试报告_3.xls").At("A1").text, "second");
  std::ifstream older(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(older), {}), "an older file");
  EXPECT_EQ(FileCount(), 3);

  // Into a folder that is not there, and onto a full disk: an error naming the file; nothing
  // left beside it.
  try {
    // SaveAs does not make a folder that is not there; it throws with the full path.
    second.SaveAs(dir_ + "missing/r.xls");
    ADD_FAILURE() << "saved";
  } catch (const WorkbookError& e) {
    EXPECT_NE(std::string(e.what()).find(dir_ + "missing/r.xls"), std::string::npos) << e.what();
  }
  {
    // The limit lasts until the end of this block. The save that runs into it throws with its path
    // and leaves no partial file, so the count stays at three.
    FileSizeLimit full(1000);
    try {
      second.SaveAs(dir_ + "full.xls");
      ADD_FAILURE() << "saved";
    } catch (const WorkbookError& e) {
      EXPECT_NE(std::string(e.what()).find(dir_ + "full.xls"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(FileCount(), 3);
}

// Two saves at once, in two processes, under one name: two files, each whole.
TEST_F(WorkbookTest, SavesAtTheSameTimeTakeANameEach) {
  const std::string path = dir_ + "20240305090702_测试报告.xls";
  // The pipe holds the child back until the parent is about to save, so both saves race for one
  // name.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, so it does not return into the test and run TearDown, which
  // would remove the shared folder. Exit status 2 marks a failed read.
  if (child == 0) {
    Workbook mine;
    mine.SetText(1, 1, "child");
    char go = 0;
    // Each process closes the end of the pipe it does not use: the child its write end, the parent
    // its read end.
    close(ready[1]);
    if (read(ready[0], &go, 1) != 1) _exit(2);
    mine.SaveAs(path);
    _exit(0);
  }
  close(ready[0]);
  Workbook mine;
  mine.SetText(1, 1, "parent");
  ASSERT_EQ(write(ready[1], "g", 1), 1);  // both save from here on
  const std::string saved = mine.SaveAs(path);
  close(ready[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Whichever process got the plain name, the other one must have taken _2, and each file holds
  // its own writer's text.
  const std::string other = saved == path ? dir_ + "20240305090702_测试报告_2.xls" : path;
  EXPECT_EQ(xlsx::ReadSheet(saved).At("A1").text, "parent");
  EXPECT_EQ(xlsx::ReadSheet(other).At("A1").text, "child");
  // Exactly two files: neither save replaced the other or left a temporary file behind.
  EXPECT_EQ(FileCount(), 2);
}

}  // namespace
}  // namespace tcs
