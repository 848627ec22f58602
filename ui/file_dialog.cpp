#include "ui/file_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>


namespace tcs::ui {

namespace {

// Icons and types by the name: a folder, a drive or "<SUFFIX> 文件". Qt's own provider asks the
// type database, which reads the file's first bytes when the name does not decide.
class NameOnlyIconProvider : public QFileIconProvider {
 public:
  QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
  QIcon icon(const QFileInfo& info) const override {
    if (info.isRoot()) return icon(Drive);
    return icon(info.isDir() ? Folder : File);
  }
  QString type(const QFileInfo& info) const override {
    const char* context = "QAbstractFileIconProvider";
    if (info.isRoot()) return QCoreApplication::translate(context, "Drive");
    if (info.isDir()) return QCoreApplication::translate(context, "Folder", "All other platforms");
    const QString suffix = info.suffix();
    if (suffix.isEmpty()) return QCoreApplication::translate(context, "File");
    return QCoreApplication::translate(context, "%1 File").arg(suffix.toUpper());
  }
};

// One for all dialogs (a dialog does not own its provider); made and used on the user-interface
// thread, and it holds no state.
NameOnlyIconProvider* IconsByName() {
  static NameOnlyIconProvider provider;
  return &provider;
}

bool SameFolder(const QString& a, const QString& b) {
  return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
         QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

}  // namespace

QString DriveStartFolder() {
  const QString user = qEnvironmentVariable("USER");
  QStringList places;
  if (!user.isEmpty()) places << "/media/" + user << "/run/media/" + user;
  places << QStringLiteral("/media");
  for (const QString& place : places) {
    if (QFileInfo(place).isDir()) return place;
  }
  return QDir::homePath();
}

std::unique_ptr<QFileDialog> NewFileDialog(QWidget* parent, const QString& title,
                                           const QString& object_name,
                                           const std::string& program_folder_path) {
  auto dialog = std::make_unique<QFileDialog>(parent, title);
  dialog->setObjectName(object_name);
  // The desktop's dialog would run in this process too, and read what it likes.
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setOption(QFileDialog::DontUseCustomDirectoryIcons, true);
  dialog->setIconProvider(IconsByName());
  const QString program_folder = QString::fromStdString(program_folder_path);
  if (!program_folder.isEmpty() && SameFolder(dialog->directory().absolutePath(), program_folder)) {
    dialog->setDirectory(DriveStartFolder());
  }
  return dialog;
}

}  // namespace tcs::ui
