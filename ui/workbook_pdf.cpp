// Prints the workbook model on A4 pages through QPdfWriter: the sheets' sizes in points, their
// cells' texts laid out with Qt's text layout, and the pages' breaks worked out before drawing, so
// that every footer knows the number of pages of the whole document.
#include "ui/workbook_pdf.h"

#include <unistd.h>

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/unique_file.h"

namespace tcs::ui {

namespace {

// The page's margins as a spreadsheet program prints by default, in points: 0.7" at the sides,
// 0.75" at the top and bottom, the header and footer 0.3" from the paper's edge.
constexpr double kSideMargin = 50.4;
constexpr double kTopMargin = 54;
constexpr double kHeaderMargin = 21.6;
constexpr double kHeaderFontSize = 10;
constexpr double kDefaultFontSize = 11;  // a cell without a size of its own
// A cell's text: its padding (a spreadsheet's column keeps about 2 pixels a side of its width
// for it), and the room of a line around its baseline (of the font size).
constexpr double kPadX = 1;
constexpr double kPadY = 0.5;
constexpr double kAboveBaseline = 1.0;
constexpr double kBelowBaseline = 0.25;
constexpr double kLinePitch = kAboveBaseline + kBelowBaseline;
constexpr double kBorderWidth = 0.5;

QString Utf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// An installed family with Chinese characters. The first ones are preferred: text copied out of
// their PDFs gives the characters as typed (a font that shares a glyph between a character and a
// radical gives the radical back).
QString ChineseFamily() {
  static const QString family = [] {
    const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    for (const char* preferred : {"WenQuanYi Zen Hei", "WenQuanYi Micro Hei", "Noto Sans CJK SC",
                                  "Source Han Sans SC", "Droid Sans Fallback"}) {
      if (families.contains(QLatin1String(preferred))) return QString::fromLatin1(preferred);
    }
    return families.isEmpty() ? QString() : families.front();
  }();
  if (family.isEmpty()) {
    throw WorkbookError(
        "没有可以显示中文的字体，无法写入 PDF 文件（请安装中文字体，例如 fonts-wqy-zenhei）");
  }
  return family;
}

// The sheet's font when it is installed; then, for the glyphs it lacks (or all of them), the
// font with the metrics of the sheet's default font, whose widths the columns are counted in,
// when it is installed; then the Chinese one.
QFont SheetFont(const std::string& name, double size) {
  QStringList families;
  const QString named = Utf8(name);
  if (!named.isEmpty() && QFontDatabase::hasFamily(named)) families << named;
  static const bool default_metrics = QFontDatabase::hasFamily(QStringLiteral("Carlito"));
  if (default_metrics) families << QStringLiteral("Carlito");
  families << ChineseFamily();
  QFont font(families.front());
  font.setFamilies(families);
  font.setPointSizeF(size);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

QFont CellFont(const Workbook::CellStyle& style) {
  return SheetFont(style.font_name, style.font_size > 0 ? style.font_size : kDefaultFontSize);
}

// The text in lines no wider than width (at word boundaries where it can, else anywhere); the
// line separators of the text start new lines.
std::unique_ptr<QTextLayout> WrapText(QString text, const QFont& font, double width,
                                      QPaintDevice* device) {
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  auto layout = std::make_unique<QTextLayout>(text, font, device);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout->setTextOption(option);
  layout->beginLayout();
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    line.setLineWidth(std::max(width, 1.0));
  }
  layout->endLayout();
  return layout;
}

// Height a text of `lines` lines takes in a cell.
double TextHeight(int lines, double font_size) {
  return 2 * kPadY + lines * kLinePitch * font_size;
}

enum class Align { kLeft, kCentre, kRight };

// Draws the laid out lines in rect, aligned across, the last line at the bottom (as a
// spreadsheet aligns a cell's text) or the first at the top.
void DrawLines(QPainter& painter, QTextLayout& layout, double font_size, const QRectF& rect,
               Align align, bool from_top = false) {
  const int count = layout.lineCount();
  for (int i = 0; i < count; ++i) {
    QTextLine line = layout.lineAt(i);
    const double natural = line.naturalTextWidth();
    double x = rect.left() + kPadX;
    if (align == Align::kCentre) x = rect.center().x() - natural / 2;
    if (align == Align::kRight) x = rect.right() - kPadX - natural;
    const double baseline =
        from_top
            ? rect.top() + kPadY + (kAboveBaseline + i * kLinePitch) * font_size
            : rect.bottom() - kPadY - (kBelowBaseline + (count - 1 - i) * kLinePitch) * font_size;
    line.setPosition(QPointF(x, baseline - line.ascent()));
  }
  layout.draw(&painter, QPointF(0, 0));
}

// A cell's text and where it is drawn: its cell, its merged block, or its cell with the empty
// cells to its right that a long text runs into. Its lines are laid out again when its page is
// drawn, so that a sheet of many texts holds no layouts meanwhile.
struct TextPlace {
  CellBlock block;
  QString text;
  QFont font;
  double font_size = kDefaultFontSize;
  Align align = Align::kLeft;
  double width = 0;  // of its lines
  int lines = 1;
};

struct Page {
  int first_row, last_row, first_column, last_column;
};

// The merged blocks of a sheet by the rows they cover, for finding a cell's block at once in a
// sheet of many rows and merges.
class MergeIndex {
 public:
  explicit MergeIndex(const Workbook& sheet) {
    for (const CellBlock& m : sheet.Merges()) {
      for (int r = m.first_row; r <= m.last_row; ++r) rows_[r].push_back(&m);
    }
  }
  // The merged block that holds the cell; null when none.
  const CellBlock* Of(int row, int column) const {
    const auto it = rows_.find(row);
    if (it == rows_.end()) return nullptr;
    for (const CellBlock* m : it->second) {
      if (column >= m->first_column && column <= m->last_column) return m;
    }
    return nullptr;
  }

 private:
  std::unordered_map<int, std::vector<const CellBlock*>> rows_;
};

// One sheet laid out: its extent, the columns' and rows' places in points (the rows grown to
// hold their texts), the scale and orientation it prints at, and its pages.
struct SheetPlan {
  const Workbook* sheet = nullptr;
  int rows = 1;
  int columns = 1;
  std::vector<double> column_left;    // [c] for c = 1 .. columns + 1
  std::vector<double> row_top;        // [r] for r = 1 .. rows + 1, as printed
  std::vector<double> model_row_top;  // the same, at the heights the sheet gives
  std::vector<TextPlace> texts;
  std::unique_ptr<MergeIndex> merges;
  bool landscape = false;
  double scale = 1;
  std::vector<Page> pages;

  // A point of the sheet's rows (in its own points) where it is printed.
  double PrintedY(double y) const {
    int r = static_cast<int>(std::upper_bound(model_row_top.begin() + 1, model_row_top.end(), y) -
                             model_row_top.begin()) -
            1;
    r = std::clamp(r, 1, rows);
    const double model = model_row_top[r + 1] - model_row_top[r];
    const double printed = row_top[r + 1] - row_top[r];
    return row_top[r] + (model > 0 ? (y - model_row_top[r]) * printed / model : 0);
  }
};

// The row (or column, up to last) whose span holds the point, given as the distance from the
// sheet's top (or left) edge.
int IndexAt(double point, double (*size)(const Workbook&, int), const Workbook& sheet, int last) {
  double edge = 0;
  int i = 1;
  for (; i < last; ++i) {
    edge += size(sheet, i);
    if (edge >= point) break;
  }
  return i;
}
double RowSize(const Workbook& sheet, int r) { return sheet.RowHeight(r); }
double ColumnSize(const Workbook& sheet, int c) {
  return Workbook::ColumnPoints(sheet.ColumnWidth(c));
}

// Ranges [first, last] of 1 .. sizes.size() - 1, each at most `room` long where it can be, broken
// before an item that does not fit; a break that would go through a span moves to the span's
// start when the span fits on one page.
std::vector<std::pair<int, int>> Breaks(const std::vector<double>& sizes, double room,
                                        const std::vector<std::pair<int, int>>& spans) {
  std::vector<std::pair<int, int>> ranges;
  const int count = static_cast<int>(sizes.size()) - 1;
  const auto length = [&](int from, int to) {
    double sum = 0;
    for (int i = from; i <= to; ++i) sum += sizes[i];
    return sum;
  };
  int from = 1;
  double used = 0;
  for (int i = 1; i <= count; ++i) {
    if (i > from && used + sizes[i] > room + 1e-6) {
      int cut = i;
      for (bool moved = true; moved;) {
        moved = false;
        for (const auto& [a, b] : spans) {
          if (a < cut && cut <= b && a > from && length(a, b) <= room + 1e-6) {
            cut = a;
            moved = true;
          }
        }
      }
      ranges.emplace_back(from, cut - 1);
      from = cut;
      used = length(from, i - 1);
    }
    used += sizes[i];
  }
  ranges.emplace_back(from, count);
  return ranges;
}

struct PaperArea {
  double width;  // of the paper, points
  double height;
  double CellsWidth() const { return width - 2 * kSideMargin; }
  double CellsHeight() const { return height - 2 * kTopMargin; }
};

PaperArea A4(bool landscape) {
  const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Point);
  return landscape ? PaperArea{a4.height(), a4.width()} : PaperArea{a4.width(), a4.height()};
}

SheetPlan PlanSheet(const Workbook& sheet, QPaintDevice* device) {
  SheetPlan plan;
  plan.sheet = &sheet;
  plan.merges = std::make_unique<MergeIndex>(sheet);
  // The extent: every cell the model holds (a text or a format), every merge and picture.
  for (const auto& [cell, content] : sheet.Cells()) {
    plan.rows = std::max(plan.rows, cell.first);
    plan.columns = std::max(plan.columns, cell.second);
  }
  for (const CellBlock& m : sheet.Merges()) {
    plan.rows = std::max(plan.rows, m.last_row);
    plan.columns = std::max(plan.columns, m.last_column);
  }
  for (const Workbook::Picture& p : sheet.Pictures()) {
    plan.rows = std::max(plan.rows,
                         IndexAt(p.place.top + p.place.height, RowSize, sheet, Workbook::kMaxRows));
    plan.columns = std::max(plan.columns, IndexAt(p.place.left + p.place.width, ColumnSize, sheet,
                                                  Workbook::kMaxColumns));
  }
  std::vector<double> heights(plan.rows + 1, 0);
  for (int r = 1; r <= plan.rows; ++r) heights[r] = sheet.RowHeight(r);
  plan.model_row_top.assign(plan.rows + 2, 0);
  for (int r = 1; r <= plan.rows; ++r)
    plan.model_row_top[r + 1] = plan.model_row_top[r] + heights[r];

  const auto empty = [&](int row, int column) {
    const auto it = sheet.Cells().find({row, column});
    return (it == sheet.Cells().end() || it->second.text.empty()) &&
           plan.merges->Of(row, column) == nullptr;
  };
  const auto width_of = [&](const CellBlock& b) {
    double width = 0;
    for (int c = b.first_column; c <= b.last_column; ++c) width += ColumnSize(sheet, c);
    return width;
  };
  for (const auto& [cell, content] : sheet.Cells()) {
    if (content.text.empty()) continue;
    const CellBlock* merge = plan.merges->Of(cell.first, cell.second);
    if (merge != nullptr &&
        (merge->first_row != cell.first || merge->first_column != cell.second)) {
      continue;  // a merged block shows its first cell's text only
    }
    TextPlace place;
    place.block =
        merge != nullptr ? *merge : CellBlock{cell.first, cell.second, cell.first, cell.second};
    place.font = CellFont(content.style);
    place.font_size = content.style.font_size > 0 ? content.style.font_size : kDefaultFontSize;
    place.align = content.style.centred ? Align::kCentre
                  : content.is_number   ? Align::kRight
                                        : Align::kLeft;
    const QString text = Utf8(content.text);
    // A left-aligned text of a single cell without borders runs on into the empty cells to its
    // right when it fits there on one line; otherwise it wraps within its cell.
    if (merge == nullptr && place.align == Align::kLeft && !content.style.thin_borders &&
        !text.contains(QLatin1Char('\n'))) {
      const double natural = QFontMetricsF(place.font, device).horizontalAdvance(text);
      CellBlock run = place.block;
      double width = width_of(run);
      while (width - 2 * kPadX < natural && run.last_column < Workbook::kMaxColumns &&
             empty(cell.first, run.last_column + 1)) {
        ++run.last_column;
        width += ColumnSize(sheet, run.last_column);
      }
      if (width - 2 * kPadX >= natural) place.block = run;
    }
    place.text = text;
    place.width = width_of(place.block) - 2 * kPadX;
    place.lines = WrapText(text, place.font, place.width, device)->lineCount();
    plan.columns = std::max(plan.columns, place.block.last_column);  // a text running on
    plan.texts.push_back(std::move(place));
  }
  plan.column_left.assign(plan.columns + 2, 0);
  for (int c = 1; c <= plan.columns; ++c) {
    plan.column_left[c + 1] = plan.column_left[c] + ColumnSize(sheet, c);
  }
  // Rows grow to hold their texts: single rows first, then the merged blocks over several rows
  // (their last row grows).
  std::stable_sort(
      plan.texts.begin(), plan.texts.end(), [](const TextPlace& a, const TextPlace& b) {
        return a.block.last_row - a.block.first_row < b.block.last_row - b.block.first_row;
      });
  for (const TextPlace& t : plan.texts) {
    double height = 0;
    for (int r = t.block.first_row; r <= t.block.last_row; ++r) height += heights[r];
    const double needed = TextHeight(t.lines, t.font_size);
    if (needed > height) heights[t.block.last_row] += needed - height;
  }
  plan.row_top.assign(plan.rows + 2, 0);
  for (int r = 1; r <= plan.rows; ++r) plan.row_top[r + 1] = plan.row_top[r] + heights[r];

  // What stays on one page where it fits on one.
  std::vector<std::pair<int, int>> row_spans, column_spans;
  for (const CellBlock& m : sheet.Merges()) {
    row_spans.emplace_back(m.first_row, m.last_row);
    column_spans.emplace_back(m.first_column, m.last_column);
  }
  for (const TextPlace& t : plan.texts)
    column_spans.emplace_back(t.block.first_column, t.block.last_column);
  for (const Workbook::Picture& p : sheet.Pictures()) {
    row_spans.emplace_back(
        IndexAt(p.place.top + 1e-6, RowSize, sheet, Workbook::kMaxRows),
        IndexAt(p.place.top + p.place.height, RowSize, sheet, Workbook::kMaxRows));
    column_spans.emplace_back(
        IndexAt(p.place.left + 1e-6, ColumnSize, sheet, Workbook::kMaxColumns),
        IndexAt(p.place.left + p.place.width, ColumnSize, sheet, Workbook::kMaxColumns));
  }

  std::vector<double> widths(plan.columns + 1, 0);
  for (int c = 1; c <= plan.columns; ++c) widths[c] = ColumnSize(sheet, c);
  const double sheet_width = plan.column_left[plan.columns + 1];
  const double sheet_height = plan.row_top[plan.rows + 1];
  const double widest = *std::max_element(widths.begin(), widths.end());
  const double tallest = *std::max_element(heights.begin(), heights.end());
  const auto shrink = [](double room, double size) { return size > room ? room / size : 1.0; };
  if (sheet.FitsOnOneA4Page()) {
    const PaperArea paper = A4(false);
    plan.scale = std::min(shrink(paper.CellsWidth(), sheet_width),
                          shrink(paper.CellsHeight(), sheet_height));
    plan.pages.push_back({1, plan.rows, 1, plan.columns});
    return plan;
  }
  plan.landscape = sheet.FitsWidthOnA4Landscape();
  const bool fit_width = plan.landscape || sheet.FitsWidthOnA4Portrait();
  const PaperArea paper = A4(plan.landscape);
  // Fitted to the width, or at full size; smaller only where a single row or column would not
  // fit on a page.
  plan.scale = std::min(shrink(paper.CellsWidth(), fit_width ? sheet_width : widest),
                        shrink(paper.CellsHeight(), tallest));
  const auto row_ranges = Breaks(heights, paper.CellsHeight() / plan.scale, row_spans);
  const auto column_ranges = fit_width
                                 ? std::vector<std::pair<int, int>>{{1, plan.columns}}
                                 : Breaks(widths, paper.CellsWidth() / plan.scale, column_spans);
  // Down, then across, as a spreadsheet program numbers its pages.
  for (const auto& [c0, c1] : column_ranges) {
    for (const auto& [r0, r1] : row_ranges) plan.pages.push_back({r0, r1, c0, c1});
  }
  return plan;
}

// The footer's text: "&P" the page's number, "&N" the number of pages, "&&" one '&'.
QString FooterText(const std::string& codes, int page, int pages) {
  QString text;
  const QString source = Utf8(codes);
  for (int i = 0; i < source.size(); ++i) {
    if (source[i] == QLatin1Char('&') && i + 1 < source.size()) {
      const QChar code = source[i + 1];
      if (code == QLatin1Char('P') || code == QLatin1Char('p')) {
        text += QString::number(page);
        ++i;
        continue;
      }
      if (code == QLatin1Char('N') || code == QLatin1Char('n')) {
        text += QString::number(pages);
        ++i;
        continue;
      }
      if (code == QLatin1Char('&')) {
        text += QLatin1Char('&');
        ++i;
        continue;
      }
    }
    text += source[i];
  }
  return text;
}

bool Meets(const CellBlock& b, const Page& page) {
  return b.first_row <= page.last_row && b.last_row >= page.first_row &&
         b.first_column <= page.last_column && b.last_column >= page.first_column;
}

void DrawPage(QPainter& painter, QPaintDevice* device, const SheetPlan& plan, const Page& page,
              int number, int pages) {
  const Workbook& sheet = *plan.sheet;
  const PaperArea paper = A4(plan.landscape);
  // The header and footer at their own size, whatever the sheet's scale.
  const QFont small = SheetFont("", kHeaderFontSize);
  const double text_width = paper.CellsWidth() - 2 * kPadX;
  if (!sheet.PageHeaderRight().empty()) {
    auto layout = WrapText(Utf8(sheet.PageHeaderRight()), small, text_width, device);
    DrawLines(painter, *layout, kHeaderFontSize,
              QRectF(kSideMargin, kHeaderMargin, paper.CellsWidth(), kTopMargin), Align::kRight,
              /*from_top=*/true);
  }
  if (!sheet.PageFooterCentre().empty()) {
    auto layout =
        WrapText(FooterText(sheet.PageFooterCentre(), number, pages), small, text_width, device);
    DrawLines(painter, *layout, kHeaderFontSize,
              QRectF(kSideMargin, 0, paper.CellsWidth(), paper.height - kHeaderMargin),
              Align::kCentre);
  }

  // The sheet's coordinates, given back also when a picture cannot be drawn.
  struct Saved {
    QPainter& painter;
    explicit Saved(QPainter& p) : painter(p) { painter.save(); }
    ~Saved() { painter.restore(); }
  } saved(painter);
  painter.translate(kSideMargin, kTopMargin);
  painter.scale(plan.scale, plan.scale);
  const QRectF area(plan.column_left[page.first_column], plan.row_top[page.first_row],
                    plan.column_left[page.last_column + 1] - plan.column_left[page.first_column],
                    plan.row_top[page.last_row + 1] - plan.row_top[page.first_row]);
  painter.translate(-area.topLeft());
  // The lines on the area's edges drawn whole.
  const double edge = kBorderWidth / plan.scale;
  painter.setClipRect(area.adjusted(-edge, -edge, edge, edge));
  const auto rect_of = [&](const CellBlock& b) {
    return QRectF(QPointF(plan.column_left[b.first_column], plan.row_top[b.first_row]),
                  QPointF(plan.column_left[b.last_column + 1], plan.row_top[b.last_row + 1]));
  };

  for (const Workbook::Picture& p : sheet.Pictures()) {
    const QRectF place(
        QPointF(p.place.left, plan.PrintedY(p.place.top)),
        QPointF(p.place.left + p.place.width, plan.PrintedY(p.place.top + p.place.height)));
    if (!place.intersects(area)) continue;
    QImage image;
    if (!image.loadFromData(p.bytes.data(), static_cast<int>(p.bytes.size()),
                            p.png ? "PNG" : "BMP")) {
      throw WorkbookError("图片文件 " + p.path + " 无法写入 PDF 文件");
    }
    painter.drawImage(place, image);
  }

  for (const TextPlace& t : plan.texts) {
    if (!Meets(t.block, page)) continue;
    painter.setFont(t.font);
    painter.setPen(Qt::black);
    DrawLines(painter, *WrapText(t.text, t.font, t.width, device), t.font_size, rect_of(t.block),
              t.align);
  }

  // Thin borders: each cell's four sides, a merged block's outer sides only.
  painter.setPen(QPen(Qt::black, kBorderWidth / plan.scale));
  const auto& cells = sheet.Cells();
  for (auto it = cells.lower_bound({page.first_row, 0});
       it != cells.end() && it->first.first <= page.last_row; ++it) {
    const auto [row, column] = it->first;
    if (!it->second.style.thin_borders || column < page.first_column || column > page.last_column) {
      continue;
    }
    const QRectF r = rect_of({row, column, row, column});
    const CellBlock* m = plan.merges->Of(row, column);
    if (m == nullptr || column == m->first_column) painter.drawLine(r.topLeft(), r.bottomLeft());
    if (m == nullptr || column == m->last_column) painter.drawLine(r.topRight(), r.bottomRight());
    if (m == nullptr || row == m->first_row) painter.drawLine(r.topLeft(), r.topRight());
    if (m == nullptr || row == m->last_row) painter.drawLine(r.bottomLeft(), r.bottomRight());
  }
}

void SetPaper(QPdfWriter& writer, bool landscape) {
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                   landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                   QMarginsF(0, 0, 0, 0), QPageLayout::Point));
}

// Lays out every sheet, then draws their pages into the device.
void WritePdf(const Workbook& book, QIODevice* out) {
  QPdfWriter writer(out);
  writer.setResolution(72);  // the painter's units are points
  writer.setCreator(QStringLiteral("tcscan"));
  std::vector<const Workbook*> sheets{&book};
  for (const Workbook& extra : book.ExtraSheets()) sheets.push_back(&extra);
  std::vector<SheetPlan> plans;
  int pages = 0;
  for (const Workbook* sheet : sheets) {
    plans.push_back(PlanSheet(*sheet, &writer));
    pages += static_cast<int>(plans.back().pages.size());
  }
  SetPaper(writer, plans.front().landscape);
  QPainter painter;
  if (!painter.begin(&writer)) throw WorkbookError("无法开始写入 PDF 文件");
  painter.setRenderHint(QPainter::Antialiasing);
  // Pictures (the chart's thin curves) kept pixel for pixel, as the workbook file keeps them,
  // rather than compressed with losses.
  painter.setRenderHint(QPainter::LosslessImageRendering);
  int number = 0;
  for (const SheetPlan& plan : plans) {
    for (const Page& page : plan.pages) {
      if (number > 0) {
        SetPaper(writer, plan.landscape);
        writer.newPage();
      }
      ++number;
      DrawPage(painter, &writer, plan, page, number, pages);
    }
  }
  if (!painter.end()) throw WorkbookError("无法完成 PDF 文件");
}

}  // namespace

std::string SaveWorkbookPdf(const Workbook& book, const std::string& path) {
  // As Workbook::SaveAs: written beside the target under a claimed part name, then put in place.
  std::string name, part, claim_error;
  const int fd = ClaimPartFile(path, &name, &part, &claim_error);
  if (fd < 0) throw WorkbookError("无法保存 PDF 文件 " + path + ": " + claim_error);
  QFile file;
  if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    std::remove(part.c_str());
    throw WorkbookError("无法保存 PDF 文件 " + name + ": " + file.errorString().toStdString());
  }
  try {
    WritePdf(book, &file);
  } catch (const WorkbookError&) {
    file.close();
    std::remove(part.c_str());
    throw;
  }
  const bool flushed = file.flush();
  if (!flushed || file.error() != QFileDevice::NoError) {
    const std::string reason = file.errorString().toStdString();
    file.close();
    std::remove(part.c_str());
    throw WorkbookError("无法保存 PDF 文件 " + name + " (" + reason + ")");
  }
  file.close();
  std::string place_error;
  if (!PlaceWithoutReplacing(part, path, &name, &place_error)) {
    std::remove(part.c_str());
    throw WorkbookError("无法保存 PDF 文件 " + name + ": " + place_error);
  }
  return name;
}

}  // namespace tcs::ui
