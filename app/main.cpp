// The program's start: Qt's translations, folder, fast-receive switch, database, then the main
// window.
#include <QApplication>
#include <QLibraryInfo>
#include <clocale>
#include <cstring>
#include <string>

#include "acquisition/program_tables.h"
#include "acquisition/bench.h"
#include "archive/archive_schema.h"
#include "link/serial_link.h"
#include "store/database.h"
#include "support/app_dir.h"
#include "ui/frm_main.h"
#include "ui/message_box.h"
#include "ui/program_lock.h"
#include "ui/qt_translations.h"

int main(int argc, char** argv) {
  // Read before Qt takes its own options out of the argument list.
  const bool fast_receive = argc > 1 && std::strcmp(argv[1], "vexotest") == 0;

  QApplication app(argc, argv);
  // Qt adopts the user's locale; numbers keep '.' whatever it says.
  std::setlocale(LC_NUMERIC, "C");
  if (!tcs::ui::InstallQtTranslations(&app)) {
    // Only Qt's own words (in the file dialogs) stay English: worth a line, not a stop.
    qWarning("Qt's Chinese translations (qtbase_zh_CN.qm) were not found in %s.",
             qUtf8Printable(QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
  }

  const std::string folder = QCoreApplication::applicationDirPath().toStdString();
  // The log and the database are the folder's.
  tcs::SetAppDir(folder);
  // The one bench of this program: its folder's instrument, the system clock and ports.
  tcs::LinkOptions link;
  link.fast_receive = fast_receive;
  tcs::Bench bench(folder, tcs::Clock(), tcs::PortRoots(), link);

  // One window per program folder, for the window's whole life; tcscan-cli runs beside it.
  tcs::ui::ProgramFolderLock folder_lock;
  QString refusal;
  if (!folder_lock.Take(QCoreApplication::applicationDirPath(), &refusal)) {
    qWarning("%s", qUtf8Printable(refusal));
    tcs::ui::ShowMessage(nullptr, refusal);
    return 1;
  }
  // The bench's database, which the window and through it what needs it work on: its tables
  // first, then its connection; at the end it empties its log into ZEB_DATA.db and closes with
  // the bench (after the window, declared after it, is gone).
  try {
    tcs::CreateTables(bench.Db(), bench.Archive());
    bench.Db().Connect();
  } catch (const tcs::DbError& error) {
    tcs::ui::ShowMessage(nullptr, QString::fromUtf8(error.what()));
    return 1;
  }
  // A damaged archive is said once; the program runs and tests without it.
  if (!bench.Archive().Usable()) {
    tcs::ui::ShowMessage(nullptr, QString::fromStdString(bench.Archive().Problem()));
  }

  tcs::ui::MainWindow window(bench);
  window.show();
  return app.exec();
}
