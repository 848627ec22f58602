// The import and alarm dialogs: Qt's own words in Chinese, and each opens where it was used last.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>

#include "store/database.h"
#include "tests/ui/program_folder.h"
#include "ui/frm_main.h"
#include "ui/long_operation.h"
#include "ui/message_box.h"
#include "ui/qt_translations.h"

using tcs::ui::MainWindow;
using tcs::ui::MessageBoxRecorder;

namespace {

void MaybeSaveShot(QWidget* w, const QString& name) {
  const QString dir = qEnvironmentVariable("TCSCAN_SHOT_DIR");
  if (!dir.isEmpty()) w->grab().save(dir + "/" + name + ".png");
}

// Every text a user reads in the dialog: labels, buttons and their tips, list entries, column
// headings.
QStringList TextsOf(QFileDialog* dialog) {
  QStringList texts;
  for (auto* label : dialog->findChildren<QLabel*>()) texts << label->text();
  for (auto* button : dialog->findChildren<QAbstractButton*>()) {
    texts << button->text() << button->toolTip();
  }
  for (auto* box : dialog->findChildren<QComboBox*>()) {
    for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
  }
  for (auto* view : dialog->findChildren<QAbstractItemView*>()) {
    QAbstractItemModel* model = view->model();
    if (model == nullptr) continue;
    const QModelIndex root = view->rootIndex();
    for (int r = 0; r < qMin(model->rowCount(root), 20); ++r) {
      for (int c = 0; c < model->columnCount(root); ++c) {
        texts << model->index(r, c, root).data().toString();
      }
    }
    for (int c = 0; c < model->columnCount(root); ++c) {
      texts << model->headerData(c, Qt::Horizontal).toString();
    }
  }
  texts.removeAll(QString());
  return texts;
}

}  // namespace

class FileDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void qtWordsAreChinese();
  void importDialogOpensBesideTheFolderImportedLast();
  void alarmDialogOpensAtTheFileConvertedLast();

 private:
  // When the modal file dialog `name` opens, runs `look` on it, then picks `path` (or cancels
  // when it is empty).
  void Answer(const QString& name, const QString& path,
              std::function<void(QFileDialog*)> look = {});
  QAction* Action(MainWindow& w, const char* name) { return w.findChild<QAction*>(name); }

  std::unique_ptr<QTemporaryDir> dir_;

  std::unique_ptr<tcs::Bench> bench_;
  QString drive_;
  int answered_ = 0;
};

void FileDialogsTest::initTestCase() {
  // As the program does at its start.
  QVERIFY(tcs::ui::InstallQtTranslations(qApp));
}

void FileDialogsTest::init() {
  QVERIFY(tcs::test::StartProgramFolder(&dir_, &bench_));
  drive_ = dir_->path() + "/drive";
  std::filesystem::create_directories((drive_ + "/DATA").toStdString());
  std::filesystem::create_directories((drive_ + "/OLD").toStdString());
  answered_ = 0;
}

void FileDialogsTest::cleanup() {
  dir_.reset();
}

void FileDialogsTest::Answer(const QString& name, const QString& path,
                             std::function<void(QFileDialog*)> look) {
  auto* poll = new QTimer(this);
  poll->setInterval(10);
  connect(poll, &QTimer::timeout, this, [=] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || dialog->objectName() != name) return;
    poll->stop();
    poll->deleteLater();
    ++answered_;
    if (look) look(dialog);
    if (path.isEmpty()) {
      dialog->reject();
      return;
    }
    dialog->setDirectory(QFileInfo(path).absolutePath());
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      edit->setText(path);
    }
    static_cast<QDialog*>(dialog)->accept();
  });
  poll->start();
}

void FileDialogsTest::qtWordsAreChinese() {
  MainWindow w(*bench_);
  w.show();
  QStringList texts;
  Answer("rz1", "", [this, &texts](QFileDialog* dialog) {
    dialog->setDirectory(drive_);
    dialog->setViewMode(QFileDialog::Detail);  // the column headings and types too
    // The folder's entries are read on a thread of the dialog's model: wait for them (the
    // check after the dialog closes says what was missing if they never come).
    static_cast<void>(QTest::qWaitFor([&] { return TextsOf(dialog).contains("DATA"); }, 20000));
    texts = TextsOf(dialog);
    MaybeSaveShot(dialog, "import_dialog");
  });
  Action(w, "N4")->trigger();
  QCOMPARE(answered_, 1);
  QVERIFY(!texts.isEmpty());
  QVERIFY2(texts.contains("DATA"), qPrintable(texts.join(" | ")));
  for (const char* english : {"Computer", "Directories", "Directory:", "Back", "Forward", "Folder",
                              "Parent Directory", "Create New Folder", "List View", "Detail View",
                              "Name", "Size", "Type", "Date Modified", "Cancel"}) {
    QVERIFY2(!texts.contains(QString::fromLatin1(english)),
             qPrintable(QString("%1 in: %2").arg(english, texts.join(" | "))));
  }
  // Files of a type are named in Chinese too.
  QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "%1 File").arg("BIN"),
           QStringLiteral("BIN 文件"));
}

void FileDialogsTest::importDialogOpensBesideTheFolderImportedLast() {
  MainWindow w(*bench_);
  w.show();
  MessageBoxRecorder boxes;  // an empty folder imports nothing and says so
  QString first_directory;
  Answer("rz1", drive_ + "/DATA",
         [&](QFileDialog* dialog) { first_directory = dialog->directory().absolutePath(); });
  Action(w, "N4")->trigger();
  w.LongOp()->WaitForEnd();
  QCOMPARE(answered_, 1);
  QVERIFY(first_directory != drive_);

  // Next time: in the drive, the folder imported last chosen.
  QString directory;
  QStringList chosen;
  Answer("rz1", "", [&](QFileDialog* dialog) {
    directory = dialog->directory().absolutePath();
    chosen = dialog->selectedFiles();
    MaybeSaveShot(dialog, "import_dialog_again");
  });
  Action(w, "N4")->trigger();
  QCOMPARE(answered_, 2);
  QCOMPARE(directory, drive_);
  QCOMPARE(chosen, QStringList({drive_ + "/DATA"}));

  // A cancelled dialog leaves the memory as it was; a folder since removed opens the dialog
  // all the same.
  std::filesystem::remove_all(drive_.toStdString());
  Answer("rz1", "");
  Action(w, "N4")->trigger();
  QCOMPARE(answered_, 3);
  QVERIFY(!w.LongOp()->Busy());
}

void FileDialogsTest::alarmDialogOpensAtTheFileConvertedLast() {
  const QString file = drive_ + "/OLD/ALARM.BIN";
  {
    QFile alarm(file);
    QVERIFY(alarm.open(QIODevice::WriteOnly));
    alarm.write("not an alarm file");
  }
  MainWindow w(*bench_);
  w.show();
  MessageBoxRecorder boxes;
  Answer("od1", file);
  Action(w, "act7")->trigger();
  w.LongOp()->WaitForEnd();
  QCOMPARE(answered_, 1);
  QCOMPARE(boxes.Texts().size(), 1);  // the conversion's own answer

  QString directory;
  QStringList chosen;
  Answer("od1", "", [&](QFileDialog* dialog) {
    directory = dialog->directory().absolutePath();
    chosen = dialog->selectedFiles();
  });
  Action(w, "act7")->trigger();
  QCOMPARE(answered_, 2);
  QCOMPARE(directory, drive_ + "/OLD");
  QCOMPARE(chosen, QStringList({file}));

  // The import dialog, not used yet, opens in the folder used last too.
  Answer("rz1", "", [&](QFileDialog* dialog) { directory = dialog->directory().absolutePath(); });
  Action(w, "N4")->trigger();
  QCOMPARE(answered_, 3);
  QCOMPARE(directory, drive_ + "/OLD");
}

QTEST_MAIN(FileDialogsTest)
#include "file_dialogs_test.moc"
