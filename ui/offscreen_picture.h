// The report picture of an archived test for programs without a window (tcscan-cli report):
// a plain interface, so that its callers need no Qt.
#pragma once

#include <string>

#include "archive/archive_types.h"
#include "reports/workbook.h"
#include "store/database.h"

namespace tcs::ui {

// Draws the curves of the channels the table shows off screen at the report's fixed size, from
// the test's own rows, and writes the picture to path. Starts Qt on its offscreen platform for the call when no Qt
// application runs. False with *error set when the rows cannot be read or the file written.
bool SaveArchivedTestPicture(const Database& db, const ArchivedTest& test, const ChannelTable& table,
                             const std::string& path, std::string* error);

// The workbook written as a PDF (SaveWorkbookPdf, ui/workbook_pdf.h), with Qt started on its
// offscreen platform for the call when no Qt application runs. Throws WorkbookError.
std::string SaveWorkbookPdfOffscreen(const Workbook& book, const std::string& path);

}  // namespace tcs::ui
