// A one-sheet workbook built in memory and written as an .xlsx file: column widths, row heights,
// texts, merges, fonts, centring, thin borders, a picture placed in points, and print setup.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tcs {

// Raised by a content call that cannot be carried out and by a failed save; what() is the text
// the window shows.
class WorkbookError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A rectangular block of cells; rows and columns count from 1, both ends included.
struct CellBlock {
  int first_row = 1;
  int first_column = 1;
  int last_row = 1;
  int last_column = 1;
};

// "A1" or "A1:H22" (letters in either case). Throws WorkbookError for anything else and for
// cells outside the sheet.
CellBlock ParseBlock(const std::string& address);

// A place on the sheet in points, measured from the top left corner of cell A1.
struct PointRect {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};

class Workbook {
 public:
  static constexpr int kMaxRows = 1048576;
  static constexpr int kMaxColumns = 16384;
  static constexpr double kDefaultColumnWidth = 8.43;  // characters
  static constexpr double kDefaultRowHeight = 15.0;    // points

  Workbook() = default;

  // Content calls. Each throws WorkbookError when its arguments are out of range and leaves the
  // workbook as it was.
  void SetColumnWidth(int column, double characters);
  void SetRowHeight(int row, double points);
  // The cell's text; an empty text leaves the cell without a value.
  void SetText(int row, int column, const std::string& text);
  // The cell holds the number (a spreadsheet can count with it), shown with `places` decimals
  // (0 to 6), or as the program's general format when places is negative. Throws for a number
  // that is not finite.
  void SetNumber(int row, int column, double value, int places);
  // The block's cells become one. A single cell stays as it is; a block that overlaps an
  // earlier merge is refused.
  void Merge(const CellBlock& block);
  void SetFontSize(const CellBlock& block, int points);
  void SetFontName(const CellBlock& block, const std::string& name);
  void Centre(const CellBlock& block);
  // Thin lines on the left, right, top and bottom of every cell of the block.
  void ThinBorders(const CellBlock& block);
  // Position and size of the block in points, from the widths and heights set so far.
  PointRect Rect(const CellBlock& block) const;
  // Reads the picture file now (PNG or BMP, by its content) and places it at place. Throws when
  // the file cannot be read or is not such a picture, or the place is empty or off the sheet.
  void InsertPicture(const std::string& path, const PointRect& place);
  // Prints on A4 paper, portrait, the whole sheet fitted on one page.
  void FitOnOneA4Page();
  // Prints on A4 paper, landscape, as wide as one page and on as many pages as it takes.
  void FitWidthOnA4Landscape();
  // Prints on A4 paper, portrait, as wide as one page and on as many pages as it takes.
  void FitWidthOnA4Portrait();
  // Prints the text at the right of the page's header, above the sheet's cells. Throws when it
  // is longer than a header can hold.
  void SetPageHeaderRight(const std::string& text);
  // Prints the text at the centre of the page's footer; "&P" stands for the page's number and
  // "&N" for the number of pages. Throws when it is longer than a footer can hold.
  void SetPageFooterCentre(const std::string& text);
  // The name of this (the first) sheet; empty: the spreadsheet's default.
  void SetSheetName(const std::string& name) { sheet_name_ = name; }
  const std::string& SheetName() const { return sheet_name_; }

  // Writes the workbook to path, or, when a file of that name is there (or another save is
  // writing it), to the next free numbered name ("_2", "_3" … before the extension): a save
  // never replaces a file. Returns the name written. The file appears only once it is
  // complete, from a "<name>.part" file claimed at the start; a failed save leaves nothing.
  // Throws WorkbookError.
  std::string SaveAs(const std::string& path) const;

  // A further sheet after this one (and the ones added before), filled with the same calls; the
  // reference holds until the next AddSheet. Saved with this workbook.
  Workbook& AddSheet(const std::string& name);
  const std::vector<Workbook>& ExtraSheets() const { return sheets_; }
  const std::vector<std::string>& ExtraSheetNames() const { return sheet_names_; }

  // What the content calls have built (for the writer itself and for tests).
  struct CellStyle {
    std::string font_name;  // empty: the sheet's default font
    int font_size = 0;      // 0: the default size
    bool centred = false;
    bool thin_borders = false;
    std::string number_format;  // empty: the general format
    bool operator<(const CellStyle& o) const;
  };
  struct Cell {
    std::string text;  // the number's text as shown, for a number
    bool is_number = false;
    double number = 0;
    CellStyle style;
  };
  struct Picture {
    std::string path;
    std::vector<unsigned char> bytes;
    bool png = false;  // else BMP
    int pixel_width = 0;
    int pixel_height = 0;
    double dpi_x = 96;  // as the file states it (what the image's native size in points uses)
    double dpi_y = 96;
    PointRect place;
  };
  const std::map<std::pair<int, int>, Cell>& Cells() const { return cells_; }
  const std::vector<CellBlock>& Merges() const { return merges_; }
  const std::vector<Picture>& Pictures() const { return pictures_; }
  double ColumnWidth(int column) const;  // characters
  double RowHeight(int row) const;       // points
  // The columns and rows whose width or height was set.
  const std::map<int, double>& ColumnWidths() const { return column_widths_; }
  const std::map<int, double>& RowHeights() const { return row_heights_; }
  bool FitsOnOneA4Page() const { return fit_one_page_; }
  bool FitsWidthOnA4Landscape() const { return fit_width_landscape_; }
  bool FitsWidthOnA4Portrait() const { return fit_width_portrait_; }
  const std::string& PageHeaderRight() const { return page_header_right_; }
  const std::string& PageFooterCentre() const { return page_footer_centre_; }
  // Width of a column in points as a spreadsheet program shows it (whole pixels at 96 dpi).
  static double ColumnPoints(double characters);

 private:
  template <typename Change>
  void ForEachCell(const CellBlock& block, Change change);

  std::map<int, double> column_widths_;
  std::map<int, double> row_heights_;
  std::map<std::pair<int, int>, Cell> cells_;  // key: row, column
  std::vector<CellBlock> merges_;
  std::vector<Picture> pictures_;
  bool fit_one_page_ = false;
  bool fit_width_landscape_ = false;
  bool fit_width_portrait_ = false;
  std::string page_header_right_;
  std::string page_footer_centre_;
  std::string sheet_name_;
  std::vector<Workbook> sheets_;
  std::vector<std::string> sheet_names_;
};

}  // namespace tcs
