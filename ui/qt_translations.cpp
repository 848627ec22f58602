// Qt's own texts (file dialogs, standard buttons, context menus) in the program's language.
#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tcs::ui {

bool InstallQtTranslations(QCoreApplication* app) {
  // The window's texts are Chinese whatever the user's locale says: Qt's are too.
  auto* translator = new QTranslator(app);
  if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  return true;
}

}  // namespace tcs::ui
