// The program's file dialogs: Qt's own dialog, typing files by their names only and opening away
// from the program folder.
//
// Nothing in this process may open the database's files (ZEB_DATA.db, -wal, -shm) but SQLite:
// SQLite's locks are per process, and closing any descriptor of the file drops them all, after
// which tcscan-cli, closing its last connection, takes itself for the only user and deletes the
// write-ahead log under the running test. Qt's usual icon provider reads the first bytes of a
// file whose name does not tell its type (and the desktop's dialog does the same in this
// process), so a dialog showing the program folder was enough to do that.
#pragma once

#include <QFileDialog>
#include <QString>
#include <memory>
#include <string>

class QWidget;

namespace tcs::ui {

// A file dialog of the program (never the desktop's): icons and the type column come from the
// name alone. When it would open in the program folder (program_folder), it opens in the usual
// place of the instrument's drive instead (or the home folder).
std::unique_ptr<QFileDialog> NewFileDialog(QWidget* parent, const QString& title,
                                           const QString& object_name,
                                           const std::string& program_folder);

// Where a dialog opens when it has no folder of its own: the folder where removable drives
// appear (/media/<user>, /run/media/<user>, /media), else the home folder.
QString DriveStartFolder();

}  // namespace tcs::ui
