// tcscan-cli's start: the command line of cli/, with the report picture drawn off screen and the
// report's PDF written by the window's library when the build has it.
#include "cli/commands.h"

#ifdef TCSCAN_CLI_REPORT
#include "ui/offscreen_picture.h"
#endif

int main(int argc, char** argv) {
#ifdef TCSCAN_CLI_REPORT
  const tcs::cli::ReportPicture report_picture = tcs::ui::SaveArchivedTestPicture;
  const tcs::cli::ReportPdf report_pdf = tcs::ui::SaveWorkbookPdfOffscreen;
#else
  const tcs::cli::ReportPicture report_picture;  // none: `report` says this build cannot
  const tcs::cli::ReportPdf report_pdf;
#endif
  return tcs::cli::Main(argc, argv, report_picture, report_pdf);
}
