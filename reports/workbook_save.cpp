// Writes the workbook through libxlsxwriter into a file beside the target, then puts it in place.
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "reports/workbook.h"
#include "support/errno_text.h"
#include "support/unique_file.h"

namespace tcs {

namespace {

// Collects the first failure of the library's calls.
class Calls {
 public:
  void Check(lxw_error result, const std::string& what) {
    if (result != LXW_NO_ERROR && error_.empty()) error_ = what + ": " + lxw_strerror(result);
  }
  const std::string& Error() const { return error_; }

 private:
  std::string error_;
};

lxw_format* MakeFormat(lxw_workbook* book, const Workbook::CellStyle& style) {
  lxw_format* format = workbook_add_format(book);
  if (format == nullptr) return nullptr;
  if (!style.font_name.empty()) format_set_font_name(format, style.font_name.c_str());
  if (style.font_size > 0) format_set_font_size(format, style.font_size);
  if (style.centred) format_set_align(format, LXW_ALIGN_CENTER);
  if (style.thin_borders) format_set_border(format, LXW_BORDER_THIN);
  if (!style.number_format.empty()) format_set_num_format(format, style.number_format.c_str());
  return format;
}

// The cell holding the point (in points, from the sheet's top left corner) and the point's offset
// into that cell in whole pixels, which is how a drawing's corner is anchored.
void Anchor(const Workbook& book, double left, double top, int* row, int* column, int* x_px,
            int* y_px) {
  int c = 1;
  double start = 0;
  while (c < Workbook::kMaxColumns && start + Workbook::ColumnPoints(book.ColumnWidth(c)) <= left) {
    start += Workbook::ColumnPoints(book.ColumnWidth(c));
    ++c;
  }
  *column = c;
  *x_px = static_cast<int>(std::lround((left - start) * 4 / 3));
  int r = 1;
  start = 0;
  while (r < Workbook::kMaxRows && start + book.RowHeight(r) <= top) {
    start += book.RowHeight(r);
    ++r;
  }
  *row = r;
  *y_px = static_cast<int>(std::lround((top - start) * 4 / 3));
}

void Fill(const Workbook& book, lxw_workbook* xlsx, Calls* calls, const char* name = nullptr) {
  lxw_worksheet* sheet = workbook_add_worksheet(xlsx, name);
  if (sheet == nullptr) {
    calls->Check(LXW_ERROR_MEMORY_MALLOC_FAILED, "worksheet");
    return;
  }
  for (const auto& [column, width] : book.ColumnWidths()) {
    calls->Check(worksheet_set_column(sheet, column - 1, column - 1, width, nullptr),
                 "column width");
  }
  for (const auto& [row, height] : book.RowHeights()) {
    calls->Check(worksheet_set_row(sheet, row - 1, height, nullptr), "row height");
  }

  std::map<Workbook::CellStyle, lxw_format*> formats;
  auto format_of = [&](const Workbook::CellStyle& style) -> lxw_format* {
    if (!style.centred && !style.thin_borders && style.font_size == 0 && style.font_name.empty() &&
        style.number_format.empty())
      return nullptr;
    auto it = formats.find(style);
    if (it == formats.end()) it = formats.emplace(style, MakeFormat(xlsx, style)).first;
    return it->second;
  };
  // Merges first: the library writes the merged cells as blanks, which the cells then replace.
  for (const CellBlock& m : book.Merges()) {
    calls->Check(worksheet_merge_range(sheet, m.first_row - 1, m.first_column - 1, m.last_row - 1,
                                       m.last_column - 1, "", nullptr),
                 "merge");
  }
  for (const auto& [cell, content] : book.Cells()) {
    const lxw_row_t row = cell.first - 1;
    const lxw_col_t column = static_cast<lxw_col_t>(cell.second - 1);
    lxw_format* format = format_of(content.style);
    if (content.is_number) {
      calls->Check(worksheet_write_number(sheet, row, column, content.number, format), "cell");
    } else if (!content.text.empty()) {
      calls->Check(worksheet_write_string(sheet, row, column, content.text.c_str(), format),
                   "cell");
    } else if (format != nullptr) {
      calls->Check(worksheet_write_blank(sheet, row, column, format), "cell");
    }
  }

  for (const Workbook::Picture& p : book.Pictures()) {
    int row = 1, column = 1, x_px = 0, y_px = 0;
    Anchor(book, p.place.left, p.place.top, &row, &column, &x_px, &y_px);
    lxw_image_options options;
    std::memset(&options, 0, sizeof(options));
    options.x_offset = x_px;
    options.y_offset = y_px;
    // The library shows a picture at its pixels x 96 / dpi; the scale makes that the size asked
    // for, in pixels of 0.75 points.
    options.x_scale = p.place.width * 4 / 3 / (p.pixel_width * 96.0 / p.dpi_x);
    options.y_scale = p.place.height * 4 / 3 / (p.pixel_height * 96.0 / p.dpi_y);
    calls->Check(
        worksheet_insert_image_buffer_opt(sheet, row - 1, static_cast<lxw_col_t>(column - 1),
                                          p.bytes.data(), p.bytes.size(), &options),
        "picture " + p.path);
  }

  if (!book.PageHeaderRight().empty()) {
    std::string header = "&R";
    for (char c : book.PageHeaderRight()) header += c == '&' ? std::string("&&") : std::string(1, c);
    calls->Check(worksheet_set_header(sheet, header.c_str()), "page header");
  }
  if (!book.PageFooterCentre().empty()) {
    // The text's own codes (&P, &N) stay codes.
    const std::string footer = "&C" + book.PageFooterCentre();
    calls->Check(worksheet_set_footer(sheet, footer.c_str()), "page footer");
  }
  if (book.FitsOnOneA4Page()) {
    worksheet_set_paper(sheet, 9);  // A4
    worksheet_set_portrait(sheet);
    worksheet_fit_to_pages(sheet, 1, 1);
  }
  if (book.FitsWidthOnA4Landscape()) {
    worksheet_set_paper(sheet, 9);  // A4
    worksheet_set_landscape(sheet);
    worksheet_fit_to_pages(sheet, 1, 0);
  }
  if (book.FitsWidthOnA4Portrait()) {
    worksheet_set_paper(sheet, 9);  // A4
    worksheet_set_portrait(sheet);
    worksheet_fit_to_pages(sheet, 1, 0);
  }
}

}  // namespace

Workbook& Workbook::AddSheet(const std::string& name) {
  sheet_names_.push_back(name);
  sheets_.emplace_back();
  return sheets_.back();
}

std::string Workbook::SaveAs(const std::string& path) const {
  // Beside the target, so that putting it in place is a rename; its name claimed at once, so
  // that no other save in this second takes the same.
  std::string name, part, claim_error;
  const int fd = ClaimPartFile(path, &name, &part, &claim_error);
  if (fd < 0) throw WorkbookError("无法保存工作簿 " + path + ": " + claim_error);
  close(fd);  // the library writes the claimed file itself
  lxw_workbook_options options;
  std::memset(&options, 0, sizeof(options));
  lxw_workbook* xlsx = workbook_new_opt(part.c_str(), &options);
  if (xlsx == nullptr) {
    std::remove(part.c_str());
    throw WorkbookError("无法创建工作簿: " + path);
  }

  Calls calls;
  Fill(*this, xlsx, &calls, sheet_name_.empty() ? nullptr : sheet_name_.c_str());
  for (size_t i = 0; i < sheets_.size(); ++i) {
    Fill(sheets_[i], xlsx, &calls, sheet_names_[i].c_str());
  }
  errno = 0;
  const lxw_error closed = workbook_close(xlsx);
  if (closed == LXW_ERROR_CREATING_XLSX_FILE && errno != 0) {
    calls.Check(closed, ErrnoText(errno));
  } else {
    calls.Check(closed, "save");
  }
  if (!calls.Error().empty()) {
    std::remove(part.c_str());
    throw WorkbookError("无法保存工作簿 " + name + " (" + calls.Error() + ")");
  }
  std::string place_error;
  if (!PlaceWithoutReplacing(part, path, &name, &place_error)) {
    std::remove(part.c_str());
    throw WorkbookError("无法保存工作簿 " + name + ": " + place_error);
  }
  return name;
}

}  // namespace tcs
