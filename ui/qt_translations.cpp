// Qt's own texts (file dialogs, standard buttons, context menus, names of months and days) in the
// program's language.
#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tcs::ui {

namespace {

// The words Qt's Chinese file lacks: the names of file types, which moved to a context of their
// own that the file does not have yet.
class MissingWords : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source_text, const char* disambiguation,
                    int n) const override {
    Q_UNUSED(disambiguation);
    Q_UNUSED(n);
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return QString();
    static const struct {
      const char* english;
      const char* chinese;
    } kWords[] = {
        {"Folder", "文件夹"}, {"Drive", "驱动器"}, {"File", "文件"}, {"%1 File", "%1 文件"}};
    for (const auto& word : kWords) {
      if (qstrcmp(source_text, word.english) == 0) return QString::fromUtf8(word.chinese);
    }
    return QString();
  }
};

}  // namespace

bool InstallQtTranslations(QCoreApplication* app) {
  // The window's texts are Chinese whatever the user's locale says: Qt's are too, and so are the
  // names of months and days that Qt's widgets take from the locale (the date pickers' calendar).
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  auto* translator = new QTranslator(app);
  if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(new MissingWords(app));
  return true;
}

}  // namespace tcs::ui
