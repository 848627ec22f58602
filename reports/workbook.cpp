// The workbook's content calls: addresses, sizes, texts, merges, formats, picture, print setup.
#include "reports/workbook.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <tuple>

#include "reports/picture_info.h"
#include "support/errno_text.h"
#include "support/format.h"

namespace tcs {

namespace {

constexpr int kMaxTextLength = 32767;  // characters in one cell
constexpr double kMaxColumnWidth = 255;
constexpr double kMaxRowHeight = 409;
constexpr int kMaxFontSize = 409;

// Builds the column letters in bijective base 26, with no zero digit. For example, 28 gives
// (28-1)%26=1, which is 'B'; then c=(28-1)/26=1 gives 'A', so the address is "AB" plus the row. 26
// gives "Z" and 27 gives "AA".
std::string CellName(int row, int column) {
  std::string letters;
  for (int c = column; c > 0; c = (c - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  }
  return letters + std::to_string(row);
}

std::string BlockName(const CellBlock& b) {
  return CellName(b.first_row, b.first_column) + ":" + CellName(b.last_row, b.last_column);
}

// Rows and columns are 1-based and bounded by the workbook's limits. Every content call checks its
// address here before it changes anything.
void CheckCell(int row, int column) {
  if (row < 1 || row > Workbook::kMaxRows || column < 1 || column > Workbook::kMaxColumns) {
    throw WorkbookError("单元格超出工作表范围: 行 " + std::to_string(row) + ", 列 " +
                        std::to_string(column));
  }
}

// Both corners must lie on the sheet, and the first corner must not be below or right of the last
// one. A one-cell block such as A1:A1 passes.
void CheckBlock(const CellBlock& b) {
  CheckCell(b.first_row, b.first_column);
  CheckCell(b.last_row, b.last_column);
  if (b.last_row < b.first_row || b.last_column < b.first_column) {
    throw WorkbookError("区域的起止单元格颠倒: " + BlockName(b));
  }
}

// Characters of a UTF-8 text (its bytes that do not continue a character).
size_t CharacterCount(const std::string& text) {
  // Counts each byte that is not a 10xxxxxx continuation byte. So a three-byte "温" counts as 1
  // toward the 32767 limit, not as 3.
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// Blocks are inclusive on both ends, so sharing a single cell is an overlap. Side-by-side blocks
// such as A1:B1 and C1:D1 do not overlap.
bool Overlap(const CellBlock& a, const CellBlock& b) {
  return a.first_row <= b.last_row && b.first_row <= a.last_row &&
         a.first_column <= b.last_column && b.first_column <= a.last_column;
}

// One cell address such as "AB12"; false when the text is not one.
bool ParseCell(const std::string& text, int* row, int* column) {
  // Letters are read first, case-insensitive, as a base-26 column: "AB" is 1*26+2=28. Checking the
  // limit after each step keeps the running value small.
  size_t i = 0;
  long long c = 0;
  while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) {
    c = c * 26 + (std::toupper(static_cast<unsigned char>(text[i])) - 'A' + 1);
    if (c > Workbook::kMaxColumns) return false;
    ++i;
  }
  // Rejects an address with no letters, such as "$A$1" or "12". It also rejects one with no digits
  // ("AB") and a row with a leading zero ("A0", "A01").
  if (i == 0 || i == text.size() || text[i] == '0') return false;
  long long r = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    r = r * 10 + (text[i] - '0');
    if (r > Workbook::kMaxRows) return false;
  }
  *row = static_cast<int>(r);
  *column = static_cast<int>(c);
  return true;
}

}  // namespace

// With no colon the same address serves as both corners, so "B2" is the one-cell block B2:B2.
// "B2:" fails because its empty second part is not a cell. CheckBlock then rejects reversed blocks
// such as "C3:A1".
CellBlock ParseBlock(const std::string& address) {
  const size_t colon = address.find(':');
  CellBlock b;
  const std::string first = address.substr(0, colon);
  const std::string last = colon == std::string::npos ? first : address.substr(colon + 1);
  if (!ParseCell(first, &b.first_row, &b.first_column) ||
      !ParseCell(last, &b.last_row, &b.last_column)) {
    throw WorkbookError("不是有效的单元格区域: \"" + address + "\"");
  }
  CheckBlock(b);
  return b;
}

// Orders styles lexicographically over all five fields in this order. Two styles that match in
// every field compare equivalent.
bool Workbook::CellStyle::operator<(const CellStyle& o) const {
  return std::tie(font_name, font_size, centred, thin_borders, number_format) <
         std::tie(o.font_name, o.font_size, o.centred, o.thin_borders, o.number_format);
}

// The whole block is checked before the first change, so a bad block leaves every cell as it was.
// operator[] creates the cells it formats, so styling an empty cell makes it exist with empty
// text.
template <typename Change>
void Workbook::ForEachCell(const CellBlock& block, Change change) {
  CheckBlock(block);
  for (int r = block.first_row; r <= block.last_row; ++r) {
    for (int c = block.first_column; c <= block.last_column; ++c) change(cells_[{r, c}]);
  }
}

void Workbook::SetColumnWidth(int column, double characters) {
  CheckCell(1, column);
  // Written as a negated range test so that NaN fails it as well as out-of-range widths.
  if (!(characters >= 0 && characters <= kMaxColumnWidth)) {
    throw WorkbookError("列宽超出范围: " + std::to_string(characters));
  }
  column_widths_[column] = characters;
}

void Workbook::SetRowHeight(int row, double points) {
  CheckCell(row, 1);
  if (!(points >= 0 && points <= kMaxRowHeight)) {
    throw WorkbookError("行高超出范围: " + std::to_string(points));
  }
  row_heights_[row] = points;
}

// Clearing the number format keeps a cell that held a number from applying "0.0" to its new text.
// The font, centring and borders stay.
void Workbook::SetText(int row, int column, const std::string& text) {
  CheckCell(row, column);
  if (CharacterCount(text) > static_cast<size_t>(kMaxTextLength)) {
    throw WorkbookError("单元格 " + CellName(row, column) + " 的文字超过 32767 个字符");
  }
  Cell& cell = cells_[{row, column}];
  cell.text = text;
  cell.is_number = false;
  cell.style.number_format.clear();
}

// Non-finite values are refused. With places < 0 the text is the shortest round-trip form, for
// example 0.1 gives "0.1", and no format is set. Otherwise places are capped at 6, and 2 gives the
// format "0.00" with FormatPlaces' text.
void Workbook::SetNumber(int row, int column, double value, int places) {
  CheckCell(row, column);
  if (!std::isfinite(value)) {
    throw WorkbookError("单元格 " + CellName(row, column) + " 的数值无效");
  }
  Cell& cell = cells_[{row, column}];
  cell.is_number = true;
  cell.number = value;
  if (places < 0) {
    char shortest[32];
    const auto end = std::to_chars(shortest, shortest + sizeof(shortest), value).ptr;
    cell.text.assign(shortest, end);
    cell.style.number_format.clear();
  } else {
    places = std::min(places, 6);
    cell.text = FormatPlaces(value, places);
    cell.style.number_format = places == 0 ? "0" : "0." + std::string(places, '0');
  }
}

// A one-cell block is a no-op. Any overlap with an earlier merge throws, so the merges always stay
// disjoint, and a block may be merged only once.
void Workbook::Merge(const CellBlock& block) {
  CheckBlock(block);
  if (block.first_row == block.last_row && block.first_column == block.last_column) return;
  for (const CellBlock& m : merges_) {
    if (Overlap(m, block)) {
      throw WorkbookError("合并区域 " + BlockName(block) + " 与已合并的 " + BlockName(m) + " 重叠");
    }
  }
  merges_.push_back(block);
}

// The size is checked before the block, so a bad size throws even for a valid block.
void Workbook::SetFontSize(const CellBlock& block, int points) {
  if (points < 1 || points > kMaxFontSize) {
    throw WorkbookError("字号超出范围: " + std::to_string(points));
  }
  ForEachCell(block, [points](Cell& cell) { cell.style.font_size = points; });
}

void Workbook::SetFontName(const CellBlock& block, const std::string& name) {
  if (name.empty()) throw WorkbookError("字体名称为空");
  ForEachCell(block, [&name](Cell& cell) { cell.style.font_name = name; });
}

void Workbook::Centre(const CellBlock& block) {
  ForEachCell(block, [](Cell& cell) { cell.style.centred = true; });
}

void Workbook::ThinBorders(const CellBlock& block) {
  ForEachCell(block, [](Cell& cell) { cell.style.thin_borders = true; });
}

double Workbook::ColumnWidth(int column) const {
  auto it = column_widths_.find(column);
  return it == column_widths_.end() ? kDefaultColumnWidth : it->second;
}

double Workbook::RowHeight(int row) const {
  auto it = row_heights_.find(row);
  return it == row_heights_.end() ? kDefaultRowHeight : it->second;
}

// Example: width 10 gives floor(70.5)=70 pixels plus 5 of margin, 75 px, which is 56.25 pt. Below
// one character there is no margin: width 0.5 gives floor(6.5)=6 px, which is 4.5 pt.
double Workbook::ColumnPoints(double characters) {
  // Widths count characters of the default font (7 pixels a digit) plus 5 pixels of margin.
  const double pixels =
      characters < 1 ? std::floor(characters * 12 + 0.5) : std::floor(characters * 7 + 0.5) + 5;
  return pixels * 0.75;
}

// left adds up the columns before the block and width adds up its own columns. top and height
// first assume the default height for every row, then each row set by SetRowHeight adds its
// difference. For example, the title row 5 shifts the top of every block below it.
PointRect Workbook::Rect(const CellBlock& block) const {
  CheckBlock(block);
  PointRect rect;
  for (int c = 1; c <= block.last_column; ++c) {
    (c < block.first_column ? rect.left : rect.width) += ColumnPoints(ColumnWidth(c));
  }
  // Rows are many: count the default height, then the rows set otherwise.
  rect.top = (block.first_row - 1) * kDefaultRowHeight;
  rect.height = (block.last_row - block.first_row + 1) * kDefaultRowHeight;
  for (const auto& [row, height] : row_heights_) {
    if (row < block.first_row) rect.top += height - kDefaultRowHeight;
    if (row >= block.first_row && row <= block.last_row) rect.height += height - kDefaultRowHeight;
  }
  return rect;
}

void Workbook::InsertPicture(const std::string& path, const PointRect& place) {
  // The negated test also rejects NaN. A zero or negative size, or a negative offset, fails before
  // the file is opened.
  if (!(place.left >= 0 && place.top >= 0 && place.width > 0 && place.height > 0)) {
    throw WorkbookError("图片的位置或大小无效: " + path);
  }
  std::ifstream in(path, std::ios::binary);
  // errno is read right after the failed open, before any other call can change it.
  if (!in) throw WorkbookError("无法打开图片文件 " + path + ": " + ErrnoText(errno));
  Picture picture;
  picture.path = path;
  // The whole file is kept in the workbook. ReadPictureInfo then supplies the format flag, the
  // pixel size and the resolution that are stored with it.
  picture.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) throw WorkbookError("无法读取图片文件 " + path);
  PictureInfo info;
  std::string error;
  if (!ReadPictureInfo(picture.bytes, &info, &error)) {
    throw WorkbookError("图片文件 " + path + " 无法插入: " + error);
  }
  picture.png = info.png;
  picture.pixel_width = info.width;
  picture.pixel_height = info.height;
  picture.dpi_x = info.dpi_x;
  picture.dpi_y = info.dpi_y;
  picture.place = place;
  pictures_.push_back(std::move(picture));
}

// These only set flags, and a later call does not clear an earlier one.
void Workbook::FitOnOneA4Page() { fit_one_page_ = true; }

void Workbook::FitWidthOnA4Landscape() { fit_width_landscape_ = true; }

void Workbook::FitWidthOnA4Portrait() { fit_width_portrait_ = true; }

void Workbook::SetPageHeaderRight(const std::string& text) {
  // The header's codes ("&R", "&&" for each '&') count towards its limit of 255 characters.
  size_t length = 2;
  // Counts bytes, so each byte of a multi-byte character counts once. Example: "A&B" gives
  // 2+1+2+1=6.
  for (char c : text) length += c == '&' ? 2 : 1;
  if (length > 255) throw WorkbookError("page header too long: " + text);
  page_header_right_ = text;
}

void Workbook::SetPageFooterCentre(const std::string& text) {
  // Counts bytes, and each '&' only once. Codes such as the footer text's &P are therefore
  // measured as written, plus 2 for "&C".
  if (text.size() + 2 > 255) throw WorkbookError("page footer too long: " + text);
  page_footer_centre_ = text;
}

}  // namespace tcs
