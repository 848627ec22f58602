// The workbook written as a PDF: pages and their paper as each sheet's print setup says, the
// header's and footer's texts with the numbers of the whole document, breaks between rows,
// texts whole, the picture, and the file's naming as the workbook file's. The PDF is read back
// with poppler's tools (pdfinfo, pdftotext, pdfimages) as separate processes.
#include "ui/workbook_pdf.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <string>
#include <vector>

#include "reports/workbook.h"

namespace {

QString Run(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  if (!process.waitForFinished(120000) || process.exitCode() != 0) return QString();
  return QString::fromUtf8(process.readAllStandardOutput());
}

struct PdfPage {
  double width = 0;  // points
  double height = 0;
  QString text;  // pdftotext -layout
};

// Every page of the file: its size and its text.
std::vector<PdfPage> ReadPdf(const QString& path) {
  std::vector<PdfPage> pages;
  const QString info = Run("pdfinfo", {"-f", "1", "-l", "9999", path});
  const QRegularExpression size("Page\\s+(\\d+) size:\\s+([0-9.]+) x ([0-9.]+) pts");
  for (auto it = size.globalMatch(info); it.hasNext();) {
    const auto m = it.next();
    PdfPage page;
    page.width = m.captured(2).toDouble();
    page.height = m.captured(3).toDouble();
    const QString n = m.captured(1);
    page.text = Run("pdftotext", {"-layout", "-f", n, "-l", n, path, "-"});
    pages.push_back(page);
  }
  return pages;
}

QString Squeezed(QString text) { return text.remove(QRegularExpression("\\s+")); }

bool Portrait(const PdfPage& p) { return qAbs(p.width - 595) < 1 && qAbs(p.height - 842) < 1; }
bool Landscape(const PdfPage& p) { return qAbs(p.width - 842) < 1 && qAbs(p.height - 595) < 1; }

}  // namespace

class WorkbookPdfTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { dir_ = std::make_unique<QTemporaryDir>(); }
  void cleanup() { dir_.reset(); }

  void sheetsPagesAndFooters();
  void pictureAtItsPlace();
  void longTextsWhole();
  void savedWithoutReplacing();

 private:
  std::string Path(const QString& name) const { return (dir_->path() + "/" + name).toStdString(); }
  std::unique_ptr<QTemporaryDir> dir_;
};

// Three sheets, one of each print setup, numbered through as one document.
void WorkbookPdfTest::sheetsPagesAndFooters() {
  const std::string footer = "第 &P 页 共 &N 页";
  tcs::Workbook book;
  // Sheet 1: one portrait page, however big; a title in a font that is not installed; a long
  // name in a narrow cell.
  book.SetSheetName("测试报告");
  book.FitOnOneA4Page();
  book.SetPageHeaderRight("报告编号:RW-2026-001");
  book.SetPageFooterCentre(footer);
  for (int c = 1; c <= 8; ++c) book.SetColumnWidth(c, 10);
  book.Merge({1, 1, 1, 8});
  book.SetText(1, 1, "温度巡检仪测试报告");
  book.SetFontName({1, 1, 1, 8}, "某种没有装的字体");
  book.SetFontSize({1, 1, 1, 8}, 15);
  book.Centre({1, 1, 1, 8});
  const std::string long_name = "定子绕组端部出线侧第三测点温度";
  book.SetText(3, 2, long_name);
  book.ThinBorders({3, 2, 3, 2});
  book.SetText(3, 4, "右邻");  // the long name cannot run on into it: it wraps
  book.SetNumber(4, 1, 86.25, 2);
  book.SetText(120, 1, "第一页的最后一行");  // far down: the sheet is scaled onto the page

  // Sheet 2: landscape as wide as the page, 60 tall rows over several pages.
  tcs::Workbook& long_sheet = book.AddSheet("通道明细");
  long_sheet.FitWidthOnA4Landscape();
  long_sheet.SetPageHeaderRight("报告编号:RW-2026-001");
  long_sheet.SetPageFooterCentre(footer);
  for (int c = 1; c <= 14; ++c) long_sheet.SetColumnWidth(c, 12);  // wider than the page
  for (int r = 1; r <= 60; ++r) {
    long_sheet.SetRowHeight(r, 30);
    long_sheet.SetText(r, 1, "行" + std::to_string(r) + "号");
    long_sheet.SetText(r, 14, "尾" + std::to_string(r));
  }
  long_sheet.Merge({20, 2, 22, 3});  // over three rows across the first break: kept on one page
  long_sheet.SetText(20, 2, "合并块");

  // Sheet 3: no setup, portrait at full size: 40 columns of 20 characters split across pages.
  tcs::Workbook& wide = book.AddSheet("宽表");
  wide.SetPageFooterCentre(footer);
  for (int c = 1; c <= 40; ++c) {
    wide.SetColumnWidth(c, 20);
    wide.SetText(1, c, "列" + std::to_string(c));
  }

  // Sheet 4: portrait as wide as the page: 10 columns wider than the paper on one page.
  tcs::Workbook& fitted = book.AddSheet("温升试验结果");
  fitted.FitWidthOnA4Portrait();
  fitted.SetPageFooterCentre(footer);
  for (int c = 1; c <= 10; ++c) {
    fitted.SetColumnWidth(c, 14);
    fitted.SetText(2, c, "甲" + std::to_string(c));
  }

  const std::string written = tcs::ui::SaveWorkbookPdf(book, Path("book.pdf"));
  QCOMPARE(QString::fromStdString(written), QString::fromStdString(Path("book.pdf")));
  const std::vector<PdfPage> pages = ReadPdf(QString::fromStdString(written));
  QVERIFY(pages.size() >= 4);
  const int total = static_cast<int>(pages.size());

  // Every page carries its number of the whole document.
  for (int i = 0; i < total; ++i) {
    const QString expected = QString("第 %1 页 共 %2 页").arg(i + 1).arg(total);
    QVERIFY2(pages[i].text.contains(expected),
             qPrintable(QString::number(i + 1) + ": " + pages[i].text));
  }

  // Sheet 1 on one portrait page: the header, the title in a font that shows it, the long name
  // whole (wrapped in its cell), the number as shown, the last row.
  QVERIFY(Portrait(pages[0]));
  QVERIFY(pages[0].text.contains("报告编号:RW-2026-001"));
  QVERIFY(pages[0].text.contains("温度巡检仪测试报告"));
  QVERIFY2(Squeezed(pages[0].text).contains(QString::fromStdString(long_name)),
           qPrintable(pages[0].text));
  QVERIFY(pages[0].text.contains("86.25"));
  QVERIFY(pages[0].text.contains("第一页的最后一行"));
  QVERIFY(!pages[1].text.contains("温度巡检仪测试报告"));

  // Sheet 2: landscape pages, each row whole on exactly one page, in order, every column on
  // the page (fitted to its width), the merged block on one page.
  int row = 0;
  int page = 1;
  for (; page < total && Landscape(pages[page]); ++page) {
    QVERIFY(pages[page].text.contains("报告编号:RW-2026-001"));
    const QRegularExpression label("行(\\d+)号");
    int first_here = 0;
    for (auto it = label.globalMatch(pages[page].text); it.hasNext();) {
      const int n = it.next().captured(1).toInt();
      QCOMPARE(n, row + 1);
      row = n;
      if (first_here == 0) first_here = n;
      QVERIFY2(pages[page].text.contains(QString("尾%1").arg(n)), qPrintable(pages[page].text));
    }
    QVERIFY(first_here > 0);  // no page without a row
  }
  QCOMPARE(row, 60);
  QVERIFY(page - 1 >= 2);
  int merged = 0;
  for (int p = 1; p < page; ++p) merged += pages[p].text.count("合并块");
  QCOMPARE(merged, 1);

  // Sheet 3: portrait at full size, its columns over several pages, each column once.
  const int last = total - 1;  // sheet 4's one page
  QVERIFY(last - page >= 2);
  int columns = 0;
  for (int p = page; p < last; ++p) {
    QVERIFY(Portrait(pages[p]));
    QVERIFY(!pages[p].text.contains("报告编号"));  // this sheet has no header
    columns += pages[p].text.count(QRegularExpression("列\\d+"));
  }
  QCOMPARE(columns, 40);
  for (int c = 1; c <= 40; ++c) {
    int seen = 0;
    for (int p = page; p < last; ++p) {
      seen += pages[p].text.count(QRegularExpression(QString("列%1(?!\\d)").arg(c)));
    }
    QVERIFY2(seen == 1, qPrintable(QString("列%1: %2").arg(c).arg(seen)));
  }

  // Sheet 4: one portrait page holding every column.
  QVERIFY(Portrait(pages[last]));
  for (int c = 1; c <= 10; ++c) {
    QVERIFY2(pages[last].text.contains(QString("甲%1").arg(c)), qPrintable(pages[last].text));
  }
}

// The picture's own pixels are in the PDF, placed over the cells the model gives.
void WorkbookPdfTest::pictureAtItsPlace() {
  QImage image(120, 80, QImage::Format_RGB32);
  image.fill(Qt::red);
  const QString png = dir_->path() + "/p.png";
  QVERIFY(image.save(png, "PNG"));
  tcs::Workbook book;
  book.FitOnOneA4Page();
  for (int c = 1; c <= 8; ++c) book.SetColumnWidth(c, 10);
  book.SetText(1, 1, "图上");
  book.SetText(30, 1, "图下");
  const tcs::PointRect place = book.Rect({2, 1, 29, 8});
  book.InsertPicture(png.toStdString(), place);
  const std::string written = tcs::ui::SaveWorkbookPdf(book, Path("picture.pdf"));
  const QString list = Run("pdfimages", {"-list", QString::fromStdString(written)});
  QVERIFY2(QRegularExpression("\\n\\s*1\\s+0\\s+image\\s+120\\s+80\\s").match(list).hasMatch(),
           qPrintable(list));

  // Drawn where the cells are: the page's middle is red, its top left corner is not.
  const QString prefix = dir_->path() + "/shot";
  Run("pdftoppm", {"-r", "36", "-png", QString::fromStdString(written), prefix});
  QImage shot(prefix + "-1.png");
  QVERIFY(!shot.isNull());
  const QColor middle = shot.pixelColor(shot.width() * 0.3, shot.height() * 0.25);
  QVERIFY2(middle.red() > 200 && middle.green() < 60, qPrintable(middle.name()));
  QCOMPARE(shot.pixelColor(2, 2), QColor(Qt::white));
}

struct Word {
  QString text;
  double left, top, right, bottom;
};

// The words of page 1 with their boxes in points (pdftotext -bbox).
std::vector<Word> Words(const QString& pdf) {
  std::vector<Word> words;
  const QString html = Run("pdftotext", {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
  const QRegularExpression word(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
      "yMax=\"([0-9.]+)\">([^<]*)</word>");
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    words.push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(),
                     m.captured(3).toDouble(), m.captured(4).toDouble()});
  }
  return words;
}

// A text longer than its cell is never cut: in a bordered cell it wraps within the cell and the
// row grows to hold it; in a cell without borders it runs on into the empty cells to its right.
void WorkbookPdfTest::longTextsWhole() {
  const QString name = "定子绕组端部出线侧第三测点温度";
  struct Case {
    bool borders;
    bool wrapped;  // else one line running past the cell
  };
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    tcs::Workbook book;  // portrait at full size: cells where the model puts them
    book.SetColumnWidth(1, 10);
    book.SetColumnWidth(2, 12);
    book.SetText(1, 1, name.toStdString());
    if (c.borders) book.ThinBorders({1, 1, 1, 1});
    book.SetText(2, 1, "下一行");
    const std::string pdf = tcs::ui::SaveWorkbookPdf(book, Path(c.borders ? "b.pdf" : "n.pdf"));
    const double left = 50.4;
    const double right = left + tcs::Workbook::ColumnPoints(10);
    QString text;
    double bottom = 0;
    double widest = 0;
    double next_top = -1;
    QList<int> lines;  // the words' tops: one per line
    for (const Word& w : Words(QString::fromStdString(pdf))) {
      if (w.text == "下一行") {
        next_top = w.top;
        continue;
      }
      text += w.text;
      if (!lines.contains(qRound(w.top))) lines.append(qRound(w.top));
      bottom = std::max(bottom, w.bottom);
      widest = std::max(widest, w.right);
      QVERIFY2(w.left >= left - 0.5, qPrintable(w.text));
    }
    QCOMPARE(text, name);
    QVERIFY(next_top > bottom - 0.5);  // the next row below the whole text
    if (c.wrapped) {
      QVERIFY(lines.size() >= 2);
      QVERIFY2(widest <= right + 0.5, qPrintable(QString::number(widest)));
    } else {
      QCOMPARE(lines.size(), 1);
      QVERIFY(widest > right);
    }
  }
}

// As the workbook file: a name that is taken is kept and the next number used; nothing is left
// of a save that fails.
void WorkbookPdfTest::savedWithoutReplacing() {
  tcs::Workbook book;
  book.SetText(1, 1, "第一份");
  const std::string first = tcs::ui::SaveWorkbookPdf(book, Path("r.pdf"));
  book.SetText(1, 1, "第二份");
  const std::string second = tcs::ui::SaveWorkbookPdf(book, Path("r.pdf"));
  QCOMPARE(QString::fromStdString(second), QString::fromStdString(Path("r_2.pdf")));
  QVERIFY(ReadPdf(QString::fromStdString(first)).at(0).text.contains("第一份"));
  QVERIFY(ReadPdf(QString::fromStdString(second)).at(0).text.contains("第二份"));
  QCOMPARE(QDir(dir_->path()).entryList({"*.part"}, QDir::Files), QStringList());

  // A folder that is not there: an error naming the file, and no file.
  bool refused = false;
  try {
    tcs::ui::SaveWorkbookPdf(book, Path("nowhere/r.pdf"));
  } catch (const tcs::WorkbookError& e) {
    refused = QString::fromUtf8(e.what()).contains("nowhere/r.pdf");
  }
  QVERIFY(refused);
  QVERIFY(!QFile::exists(QString::fromStdString(Path("nowhere"))));

  // A picture whose header reads but whose pixels do not: refused, and nothing left.
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::blue);
  const QString png = dir_->path() + "/bad.png";
  QVERIFY(image.save(png, "PNG"));
  QFile file(png);
  QVERIFY(file.open(QIODevice::ReadWrite));
  const QByteArray head = file.read(33);  // the signature and the size chunk
  file.resize(0);
  file.seek(0);
  file.write(head + QByteArray(40, 'x'));
  file.close();
  tcs::Workbook broken;
  broken.SetText(1, 1, "图");
  broken.InsertPicture(png.toStdString(), {10, 10, 50, 50});
  bool failed = false;
  try {
    tcs::ui::SaveWorkbookPdf(broken, Path("broken.pdf"));
  } catch (const tcs::WorkbookError& e) {
    failed = QString::fromUtf8(e.what()).contains("bad.png");
  }
  QVERIFY(failed);
  QVERIFY(!QFile::exists(QString::fromStdString(Path("broken.pdf"))));
  QCOMPARE(QDir(dir_->path()).entryList({"*.part"}, QDir::Files), QStringList());
}

QTEST_MAIN(WorkbookPdfTest)
#include "workbook_pdf_test.moc"
