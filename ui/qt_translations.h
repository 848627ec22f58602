// Qt's own texts (file dialogs, standard buttons, context menus, names of months and days) in the
// program's language.
#pragma once

class QCoreApplication;

namespace tcs::ui {

// Makes Chinese (China) the default locale, which the widgets made afterwards follow (month
// and day names), then loads Qt's Chinese translations from Qt's translations folder and
// installs them in the application, which keeps them. False when the file is missing or
// unreadable; Qt's texts then stay in English.
bool InstallQtTranslations(QCoreApplication* app);

}  // namespace tcs::ui
