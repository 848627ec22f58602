// The workbook model (reports/workbook.h) printed as a PDF by Qt's own PDF writer: every sheet in
// order, on A4 pages laid out as the sheet's print setup says, with the page header's and
// footer's texts, the cells' texts, merges, borders and pictures.
#pragma once

#include <string>

#include "reports/workbook.h"

namespace tcs::ui {

// Writes the workbook as a PDF to path, or, when a file of that name is there, to the next free
// numbered name: a save never replaces a file. The file appears only once it is complete, from a
// "<name>.part" file claimed at the start; a failed save leaves nothing. Returns the name
// written; throws WorkbookError. Needs a running Qt GUI application.
//
// Pages: a sheet that fits on one A4 page is printed portrait, scaled down to that page; a sheet
// as wide as one page is printed landscape or portrait as it says, scaled to the page's width, on
// as many pages as it takes; any other sheet portrait at full size, over as many pages as its rows and columns need.
// Pages break between rows (and columns), never through one, and keep a merged block or a
// picture on one page where it fits on one. "&P" and "&N" of a footer are the page's number and
// the number of pages of the whole document. A font the sheet names that is not installed is
// replaced by an installed font with Chinese characters; a text that does not fit its cell wraps
// within it and its row grows, so that no text is cut.
std::string SaveWorkbookPdf(const Workbook& book, const std::string& path);

}  // namespace tcs::ui
