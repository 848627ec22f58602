// Test helpers for workbooks: reads a saved .xlsx back (cells with their fonts, centring and
// borders, merges, widths, heights, picture anchors, print setup) through `unzip -p`, and makes
// small BMP and PNG pictures.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace tcs::xlsx {

// One member of the zip file; empty when it is missing.
inline std::string ZipMember(const std::string& zip, const std::string& member) {
  // The names are quoted in single quotes for the shell and stderr is dropped, so a missing member
  // gives empty output.
  const std::string command = "unzip -p '" + zip + "' '" + member + "' 2>/dev/null";
  std::string out;
  // If popen fails, the result is an empty string.
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
    // The exit status is not checked; the result is whatever unzip wrote.
    pclose(pipe);
  }
  return out;
}

// The names of the zip's members, one a line.
inline std::string ZipListing(const std::string& zip) {
  // -Z1 lists the member names only, one a line.
  const std::string command = "unzip -Z1 '" + zip + "' 2>/dev/null";
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// Every element <tag ...>...</tag> or <tag .../> of the text, whole.
inline std::vector<std::string> Elements(const std::string& xml, const std::string& tag) {
  std::vector<std::string> found;
  size_t pos = 0;
  while ((pos = xml.find("<" + tag, pos)) != std::string::npos) {
    // The next character must be a space, '>' or '/'. Searching "font" therefore skips "<fonts",
    // and searching "c" skips "<col".
    const char next = pos + 1 + tag.size() < xml.size() ? xml[pos + 1 + tag.size()] : '\0';
    // Step one character past a false match so the next find moves on.
    if (next != ' ' && next != '>' && next != '/') {
      pos += 1;
      continue;
    }
    const size_t open_end = xml.find('>', pos);
    if (open_end == std::string::npos) break;
    size_t end = open_end + 1;
    // A '/' just before '>' marks a self-closing element, which ends at that '>'.
    if (xml[open_end - 1] != '/') {
      const size_t close = xml.find("</" + tag + ">", open_end);
      // The end is after "</tag>", which is tag.size() + 3 characters. For "si" that is close + 5.
      // With no closing tag, the element runs to the end of the text.
      end = close == std::string::npos ? xml.size() : close + tag.size() + 3;
    }
    found.push_back(xml.substr(pos, end - pos));
    // Searching resumes after the whole element, so elements come out in file order without
    // overlapping.
    pos = end;
  }
  return found;
}

// The attribute of the element's opening tag; empty when absent.
inline std::string Attr(const std::string& element, const std::string& name) {
  // Only the opening tag is searched, so attributes of child elements never match.
  const std::string open = element.substr(0, element.find('>'));
  // The leading space and the =" make "r" fail to match inside " ref=", and only double-quoted
  // values are found.
  const std::string key = " " + name + "=\"";
  const size_t at = open.find(key);
  if (at == std::string::npos) return "";
  const size_t start = at + key.size();
  return open.substr(start, open.find('"', start) - start);
}

// Only the five named XML entities are replaced. Any other '&' sequence, numeric ones included, is
// copied unchanged.
inline std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      static const std::pair<const char*, char> kEntities[] = {
          {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
      bool done = false;
      for (const auto& [entity, c] : kEntities) {
        if (text.compare(i, std::string(entity).size(), entity) == 0) {
          out += c;
          // Skip the rest of the entity, one less than its length because the loop's ++i adds the
          // last.
          i += std::string(entity).size() - 1;
          done = true;
          break;
        }
      }
      if (done) continue;
    }
    out += text[i];
  }
  return out;
}

// Text content of a simple element such as <t>...</t>.
inline std::string Content(const std::string& element) {
  // With no '>', npos + 1 wraps to 0, which the check below turns into an empty result.
  const size_t start = element.find('>') + 1;
  // The last "</" closes the element. A self-closing "<t/>" has none and yields "".
  const size_t end = element.rfind("</");
  if (start == 0 || end == std::string::npos || end < start) return "";
  return Unescape(element.substr(start, end - start));
}

// What ReadSheet takes from one <c> element and its cellXfs style.
struct Cell {
  std::string text;
  bool styled = false;  // the cell has a format of its own
  std::string font_name;
  double font_size = 0;
  bool centred = false;
  bool thin_all_round = false;  // thin left, right, top and bottom lines
};

// A two-cell picture anchor from the drawing. A field stays -1 when its element is missing, and cx
// and cy keep the units the drawing stores.
struct Picture {
  int from_col = -1, from_col_off = -1, from_row = -1, from_row_off = -1;
  int to_col = -1, to_row = -1;
  long long cx = -1, cy = -1;
};

struct Sheet {
  std::map<std::string, Cell> cells;  // by address, "A1"
  std::vector<std::string> merges;    // "A1:H1", in file order
  // Keyed by the column number in the col element's min and max.
  std::map<int, double> column_widths;
  // Only rows with an ht attribute appear, keyed by their r number.
  std::map<int, double> row_heights;
  std::vector<Picture> pictures;
  std::string media;  // names of the zip's media files, one a line
  // The whole pageSetup element as text.
  std::string page_setup;
  std::string odd_header;  // the page header's codes and text
  bool fit_to_page = false;
  // True only when sheet1.xml was found in the zip.
  bool read = false;

  // Addresses with no cell get one shared default Cell, so lookups never add entries.
  const Cell& At(const std::string& address) const {
    static const Cell kNone;
    auto it = cells.find(address);
    return it == cells.end() ? kNone : it->second;
  }
};

inline Sheet ReadSheet(const std::string& path) {
  Sheet sheet;
  const std::string xml = ZipMember(path, "xl/worksheets/sheet1.xml");
  // A file or sheet that cannot be read leaves read false and everything empty.
  if (xml.empty()) return sheet;
  sheet.read = true;

  std::vector<std::string> strings;
  // Shared strings are indexed by the order of their si elements. The t runs of a rich-text string
  // are joined into one text.
  for (const std::string& si : Elements(ZipMember(path, "xl/sharedStrings.xml"), "si")) {
    std::string text;
    for (const std::string& t : Elements(si, "t")) text += Content(t);
    strings.push_back(text);
  }

  const std::string styles = ZipMember(path, "xl/styles.xml");
  const std::string fonts_xml =
      Elements(styles, "fonts").empty() ? "" : Elements(styles, "fonts")[0];
  const std::vector<std::string> fonts = Elements(fonts_xml, "font");
  const std::string borders_xml =
      Elements(styles, "borders").empty() ? "" : Elements(styles, "borders")[0];
  const std::vector<std::string> borders = Elements(borders_xml, "border");
  const std::string xfs_xml =
      Elements(styles, "cellXfs").empty() ? "" : Elements(styles, "cellXfs")[0];
  // Searching "xf" only inside cellXfs keeps cellStyleXfs out, so a cell's s index lines up with
  // this list.
  const std::vector<std::string> xfs = Elements(xfs_xml, "xf");

  for (const std::string& col : Elements(xml, "col")) {
    // Each col element covers min to max inclusive; min 2 and max 4 set the widths of columns 2, 3
    // and 4.
    for (int c = std::stoi(Attr(col, "min")); c <= std::stoi(Attr(col, "max")); ++c) {
      sheet.column_widths[c] = std::stod(Attr(col, "width"));
    }
  }
  for (const std::string& row : Elements(xml, "row")) {
    if (!Attr(row, "ht").empty())
      sheet.row_heights[std::stoi(Attr(row, "r"))] = std::stod(Attr(row, "ht"));
    for (const std::string& c : Elements(row, "c")) {
      Cell cell;
      // Only shared-string cells get text; numbers and inline strings leave text empty.
      if (Attr(c, "t") == "s") {
        const std::vector<std::string> v = Elements(c, "v");
        // at() throws when the index is past the shared strings read.
        if (!v.empty()) cell.text = strings.at(std::stoul(Content(v[0])));
      }
      const std::string s = Attr(c, "s");
      // Style 0 counts as no format of its own.
      if (!s.empty() && s != "0") {
        cell.styled = true;
        // The xf is found by its index in cellXfs, and its fontId and borderId index the fonts and
        // borders lists.
        const std::string& xf = xfs.at(std::stoul(s));
        const std::string& font = fonts.at(std::stoul(Attr(xf, "fontId")));
        if (!Elements(font, "name").empty())
          cell.font_name = Attr(Elements(font, "name")[0], "val");
        if (!Elements(font, "sz").empty())
          cell.font_size = std::stod(Attr(Elements(font, "sz")[0], "val"));
        const std::vector<std::string> align = Elements(xf, "alignment");
        cell.centred = !align.empty() && Attr(align[0], "horizontal") == "center";
        const std::string& border = borders.at(std::stoul(Attr(xf, "borderId")));
        // Start from true; any of the four sides that is missing or not "thin" clears it.
        cell.thin_all_round = true;
        for (const char* side : {"left", "right", "top", "bottom"}) {
          const std::vector<std::string> e = Elements(border, side);
          if (e.empty() || Attr(e[0], "style") != "thin") cell.thin_all_round = false;
        }
      }
      sheet.cells[Attr(c, "r")] = cell;
    }
  }
  // A "mergeCell" search skips "<mergeCells" because 's' follows the tag.
  for (const std::string& m : Elements(xml, "mergeCell")) sheet.merges.push_back(Attr(m, "ref"));
  const std::vector<std::string> setup = Elements(xml, "pageSetup");
  if (!setup.empty()) sheet.page_setup = setup[0];
  const std::vector<std::string> header = Elements(xml, "oddHeader");
  if (!header.empty()) sheet.odd_header = Content(header[0]);
  const std::vector<std::string> fit = Elements(xml, "pageSetUpPr");
  sheet.fit_to_page = !fit.empty() && Attr(fit[0], "fitToPage") == "1";

  // Only the first drawing is read; without it there are no pictures.
  const std::string drawing = ZipMember(path, "xl/drawings/drawing1.xml");
  for (const std::string& anchor : Elements(drawing, "xdr:twoCellAnchor")) {
    Picture p;
    // Yields -1 when the child element is missing, otherwise its text as a number.
    auto number = [](const std::string& parent, const char* tag) {
      const std::vector<std::string> e = Elements(parent, tag);
      return e.empty() ? -1 : std::stoi(Content(e[0]));
    };
    const std::string from = Elements(anchor, "xdr:from")[0];
    const std::string to = Elements(anchor, "xdr:to")[0];
    p.from_col = number(from, "xdr:col");
    p.from_col_off = number(from, "xdr:colOff");
    p.from_row = number(from, "xdr:row");
    p.from_row_off = number(from, "xdr:rowOff");
    p.to_col = number(to, "xdr:col");
    p.to_row = number(to, "xdr:row");
    const std::vector<std::string> ext = Elements(anchor, "a:ext");
    if (!ext.empty()) {
      p.cx = std::stoll(Attr(ext[0], "cx"));
      p.cy = std::stoll(Attr(ext[0], "cy"));
    }
    sheet.pictures.push_back(p);
  }
  const std::string listing = ZipListing(path);
  size_t pos = 0;
  // Each listed line under xl/media/ is copied with its own newline. When the last line has no
  // newline, substr takes the rest and the next find ends the loop.
  while ((pos = listing.find("xl/media/", pos)) != std::string::npos) {
    const size_t end = listing.find('\n', pos);
    sheet.media += listing.substr(pos, end - pos) + "\n";
    pos = end;
  }
  return sheet;
}

// Writes the low bytes of v, least significant first unless big. Put(s, 0x0102, 2) gives 02 01,
// and with big it gives 01 02.
inline void Put(std::string& s, uint32_t v, int bytes, bool big = false) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * (big ? bytes - 1 - i : i)));
}

// An uncompressed bottom-up BMP of that size and bit depth (24 or 32), with a colour pattern.
inline std::string MakeBmp(int width, int height, int bits = 24) {
  // Each row is padded up to a multiple of 4 bytes; width 3 at 24 bits is 9 bytes, so 12.
  const int stride = ((width * bits / 8) + 3) / 4 * 4;
  std::string b = "BM";
  // The file size is the 14-byte file header plus the 40-byte info header (54 in all) plus the
  // pixel rows.
  Put(b, 54 + stride * height, 4);
  Put(b, 0, 4);
  Put(b, 54, 4);
  Put(b, 40, 4);
  Put(b, width, 4);
  // A positive height stores the rows bottom-up.
  Put(b, height, 4);
  Put(b, 1, 2);
  Put(b, bits, 2);
  // Compression 0, then the size of the pixel data.
  Put(b, 0, 4);
  Put(b, stride * height, 4);
  // Pixels per metre, horizontally and vertically.
  Put(b, 2835, 4);
  Put(b, 2835, 4);
  // Zero colours in the palette and zero important.
  Put(b, 0, 4);
  Put(b, 0, 4);
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      // BMP stores each pixel blue, green, red. Blue ramps with x, green with y, and red is fixed.
      row += static_cast<char>(x * 255 / width);
      row += static_cast<char>(y * 255 / height);
      row += static_cast<char>(0x80);
      // A 32-bit pixel has a fourth byte, left zero.
      if (bits == 32) row += '\0';
    }
    row.resize(stride, '\0');
    b += row;
  }
  return b;
}

// The header of a PNG of that size with a pHYs chunk of dpi dots per inch (0: none). Enough for
// anything that reads only the header; the picture data is left out.
inline std::string MakePngHeader(int width, int height, int dpi) {
  // The PNG signature.
  std::string b = "\x89PNG\r\n\x1A\n";
  // IHDR's data is 13 bytes: width, height and five one-byte fields.
  Put(b, 13, 4, true);
  b += "IHDR";
  Put(b, width, 4, true);
  Put(b, height, 4, true);
  // Bit depth 8, colour type 2 (RGB), and default compression, filter and interlace.
  b += std::string("\x08\x02\x00\x00\x00", 5);
  Put(b, 0, 4, true);  // CRC, not checked by readers of the header
  if (dpi > 0) {
    // Dots per inch become dots per metre, rounded; 96 dpi gives 3779.53 + 0.5, which truncates to
    // 3780.
    const uint32_t ppm = static_cast<uint32_t>(dpi / 0.0254 + 0.5);
    // pHYs holds two 4-byte counts and a unit byte, 9 bytes.
    Put(b, 9, 4, true);
    b += "pHYs";
    Put(b, ppm, 4, true);
    Put(b, ppm, 4, true);
    // Unit 1 means the counts are per metre.
    b += '\x01';
    Put(b, 0, 4, true);
  }
  // IEND has no data, only its length, type and a zero CRC.
  Put(b, 0, 4, true);
  b += "IEND";
  Put(b, 0, 4, true);
  return b;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  // Binary mode keeps the bytes as given; a failed open or write is not reported.
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace tcs::xlsx
