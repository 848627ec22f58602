// The report picture of an archived test drawn, and the report written as a PDF, without a
// window or a display.
#include "ui/offscreen_picture.h"

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "archive/archive_rows.h"
#include "ui/chart_picture.h"
#include "ui/workbook_pdf.h"

namespace tcs::ui {
namespace {

// Qt's remarks about the session it runs in (no runtime folder, and the like) are no concern
// of the command's user; its errors are.
void QtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtDebugMsg || type == QtInfoMsg || text.startsWith("QStandardPaths:")) return;
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// The picture needs Qt's painting, not a display: the offscreen platform, set here only, so
// that the program's other commands run where no Qt platform can start at all.
std::unique_ptr<QApplication> OffscreenApplication() {
  if (QApplication::instance() != nullptr) return nullptr;
  qInstallMessageHandler(QtMessage);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "tcscan-cli";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QApplication>(argc, argv);
}

}  // namespace

bool SaveArchivedTestPicture(const Database& db, const ArchivedTest& test, const ChannelTable& table,
                             const std::string& path, std::string* error) {
  const auto application = OffscreenApplication();
  QString picture_error;
  std::vector<ReportChannel> channels = AllReportChannels(std::clamp(test.ChannelCount(), 0, 64));
  for (size_t k = 0; k < channels.size(); ++k) {
    channels[k].name = QString::fromStdString(table.DisplayName(static_cast<int>(k) + 1));
    channels[k].shown = table.Row(static_cast<int>(k) + 1).shown;
  }
  if (!SaveReportPictureOf(TestChartSource(db, test), channels,
                           QString::fromStdString(path), &picture_error)) {
    *error = picture_error.toStdString();
    return false;
  }
  return true;
}

std::string SaveWorkbookPdfOffscreen(const Workbook& book, const std::string& path) {
  const auto application = OffscreenApplication();
  return SaveWorkbookPdf(book, path);
}

}  // namespace tcs::ui
