// The main window's commands for the instrument's files: record import and alarm conversion.
#include <QFileDialog>
#include <QString>
#include <string>

#include "import/alarm_file.h"
#include "import/byte_source.h"
#include "import/record_import.h"
#include "support/status_requests.h"
#include "acquisition/bench.h"
#include "ui/file_dialog.h"
#include "ui/frm_main.h"
#include "ui/status_window.h"

namespace tcs::ui {

namespace {

// The dialog's own words in the program's language.
void LabelInChinese(QFileDialog* dialog, const char* name_label, const char* accept_label) {
  dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("查找范围:"));
  dialog->setLabelText(QFileDialog::FileName, QString::fromUtf8(name_label));
  dialog->setLabelText(QFileDialog::FileType, QStringLiteral("文件类型:"));
  dialog->setLabelText(QFileDialog::Accept, QString::fromUtf8(accept_label));
  dialog->setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
}

}  // namespace

void MainWindow::OnRecordImport() {
  if (RefuseWhileTesting(QString::fromUtf8(kImportRefusal))) return;
  status_->StopFlag() = false;
  auto folder_dialog = NewFileDialog(this, QStringLiteral("请选择U盘导入数据的目录"),
                                     QStringLiteral("rz1"), bench_.Folder());
  folder_dialog->setFileMode(QFileDialog::Directory);
  folder_dialog->setOption(QFileDialog::ShowDirsOnly, true);
  folder_dialog->setAcceptMode(QFileDialog::AcceptOpen);
  LabelInChinese(folder_dialog.get(), "目录:", "选择");
  // Opens beside the folder imported last, with it chosen.
  if (!last_import_folder_.isEmpty()) folder_dialog->selectFile(last_import_folder_);
  if (folder_dialog->exec() != QDialog::Accepted || folder_dialog->selectedFiles().isEmpty())
    return;
  last_import_folder_ = folder_dialog->selectedFiles().first();
  const std::string folder = last_import_folder_.toStdString();
  folder_dialog.reset();
  ConfigCache* config = &bench_.Acquisition().config;
  ImportOptions options;
  options.clock = bench_.Time();
  StartLongOperation([this, folder, config, options](StatusRequests& status) {
    const ImportOutcome outcome = ImportFolder(db_, folder, status, *config, options);
    ReportImportEnd(outcome, status);
  });
}

void MainWindow::OnAlarmConversion() {
  auto dialog = NewFileDialog(this, QStringLiteral("请选择报警文件(.bin)"), QStringLiteral("od1"),
                              bench_.Folder());
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  LabelInChinese(dialog.get(), "文件名:", "打开");
  // The one entry offers the names ending in "bin", in any letter case.
  dialog->setNameFilter(QStringLiteral("All (*bin)"));
  // Opens in the folder of the file converted last, with it chosen.
  if (!last_alarm_file_.isEmpty()) dialog->selectFile(last_alarm_file_);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return;
  last_alarm_file_ = dialog->selectedFiles().first();
  const std::string file = last_alarm_file_.toStdString();
  dialog.reset();
  // Nothing to stop by hand; closing the window stops the conversion between two records.
  status_->StopFlag() = false;
  const std::string folder = bench_.Folder();
  const Clock clock = bench_.Time();
  StartLongOperation([file, folder, clock](StatusRequests& status) {
    try {
      const AlarmConversion conversion = warningFilein(file, &status.StopFlag());
      if (conversion.end == AlarmConversion::kRefused) {
        status.Message(AlarmRefusedText(file, conversion));
      } else if (conversion.end == AlarmConversion::kDone) {
        status.Message(AlarmDoneText(folder, conversion, clock.Now()));
      }
    } catch (const ImportError& e) {
      status.Message(e.what());
    }
  });
}

}  // namespace tcs::ui
