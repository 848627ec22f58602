// tcscan-cli's start: the command line of cli/, with the report picture drawn off screen by the
// window's library when the build has it.
#include "cli/commands.h"

#ifdef TCSCAN_CLI_REPORT
#include "ui/offscreen_picture.h"
#endif

int main(int argc, char** argv) {
#ifdef TCSCAN_CLI_REPORT
  const tcs::cli::ReportPicture report_picture = tcs::ui::SaveArchivedTestPicture;
#else
  const tcs::cli::ReportPicture report_picture;  // none: `report` says this build cannot
#endif
  return tcs::cli::Main(argc, argv, report_picture);
}
