// The report of an archived test from the window and from tcscan-cli report: the same
// picture, drawn off screen at the report's size from the test's rows with the curves the
// user left shown (all of them from the command), and the command's errors.
#include <sys/wait.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <memory>
#include <string>

#include "archive/archive_rows.h"
#include "archive/archive_schema.h"
#include "archive/archive_start.h"
#include "archive/archive_tests.h"
#include "store/database.h"
#include "tests/core/db_helpers.h"
#include "support/app_dir.h"
#include "tests/ui/program_folder.h"
#include "ui/chart_picture.h"
#include "ui/curve_chart.h"
#include "ui/frm_main.h"
#include "ui/message_box.h"

using tcs::ui::MainWindow;
using tcs::ui::MessageBoxRecorder;

namespace {

struct CliRun {
  int exit_code = -1;
  QString out;
  QString err;
};

QString ReadText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

tcs::TestStart Started(const std::string& at) {
  tcs::TestStart s;
  s.started = at;
  s.module_count = 2;
  s.decimals = 1;
  s.sensor_types = {"K", "J", "", "", "", "", "", ""};
  return s;
}

}  // namespace

class ReportCliTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void windowAndCommandDrawTheSamePicture();
  void commandErrors();
  void reportAsPdf();

 private:
  QString AppPath(const QString& name) const { return dir_->path() + "/" + name; }
  CliRun Cli(const QString& args);
  // Test 1: 16 channels, an hour of readings with a gap and a channel missing for a while;
  // test 2 started after it, so test 1 is archived.
  long long ArchivedTest();
  QImage Picture() const;

  std::unique_ptr<QTemporaryDir> dir_;

  std::unique_ptr<tcs::Bench> bench_;
};

void ReportCliTest::init() {
  QVERIFY(tcs::test::StartProgramFolder(&dir_, &bench_));
  QVERIFY(bench_->Archive().Usable());
}

void ReportCliTest::cleanup() {
  dir_.reset();
}

CliRun ReportCliTest::Cli(const QString& args) {
  bench_->Db().Close();  // the command is another process on the same file
  const QString out = AppPath("cli.out");
  const QString err = AppPath("cli.err");
  const QString command = QStringLiteral(TCSCAN_CLI_PATH) + " " + args + " --dir '" +
                          dir_->path() + "' >'" + out + "' 2>'" + err + "' </dev/null";
  const int status = std::system(command.toLocal8Bit().constData());
  CliRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadText(out);
  run.err = ReadText(err);
  return run;
}

long long ReportCliTest::ArchivedTest() {
  if (!tcs::StartNewTest(bench_->Archive(), bench_->Db(), Started("2024-03-05 08:00:00")).started) return 0;
  tcs::ExecSql(bench_->Db(), "BEGIN");
  for (int s = 0; s < 3600; s += 10) {
    if (s >= 1200 && s < 1800) continue;  // the instrument was away: a gap in every curve
    std::string columns = "dtime2", values;
    char time[32];
    std::snprintf(time, sizeof time, "'2024-03-05 %02d:%02d:%02d'", 8 + s / 3600, s / 60 % 60,
                  s % 60);
    values = time;
    for (int c = 1; c <= 16; ++c) {
      if (c == 5 && s > 2400) continue;  // channel 5 missing from then on
      columns += ",val" + std::to_string(c);
      values += "," + std::to_string(20 + c + ((s / 10 + 7 * c) % 40) / 4.0);
    }
    tcs::ExecSql(bench_->Db(), "insert into newdata(" + columns + ") values (" + values + ")");
  }
  tcs::ExecSql(bench_->Db(), "COMMIT");
  tcs::ReportFields fields;
  fields.report_number = "R-17";
  std::string error;
  if (!tcs::KeepLatestReportFields(bench_->Archive(), bench_->Db(), fields, true, &error, bench_->Time()))
    return 0;
  const tcs::TestStartResult next =
      tcs::StartNewTest(bench_->Archive(), bench_->Db(), Started("2024-03-05 10:00:00"));
  return next.started ? next.archived_id : 0;
}

QImage ReportCliTest::Picture() const {
  QImage image(AppPath("TmpLine.jpg"), "BMP");
  return image.convertToFormat(QImage::Format_RGB32);
}

void ReportCliTest::windowAndCommandDrawTheSamePicture() {
  const long long id = ArchivedTest();
  QVERIFY(id > 0);
  tcs::ArchivedTest test;
  std::string error;
  QVERIFY2(tcs::ReadTest(bench_->Archive(), bench_->Db(), id, &test, &error), error.c_str());
  QCOMPARE(test.ChannelCount(), 16);

  // The window, its chart at a size of its own, every curve shown.
  auto w = std::make_unique<MainWindow>(*bench_);
  w->resize(900, 600);
  QVERIFY2(w->OpenArchivedTest(id, &error), error.c_str());
  QVERIFY(w->Chart()->WaitForLoad());
  MessageBoxRecorder boxes;
  w->findChild<QAction*>("act3")->trigger();
  QCOMPARE(boxes.Texts().size(), 1);
  QVERIFY2(boxes.Texts()[0].startsWith("导出测试报告成功"), qPrintable(boxes.Texts()[0]));
  const QImage window_all = Picture();
  QCOMPARE(window_all.size(), tcs::ui::kReportPictureSize);
  QCOMPARE(window_all,
           tcs::ui::RenderReportPicture(tcs::TestChartSource(bench_->Db(), test),
                                        tcs::ui::AllReportChannels(16))
               .image);

  // A curve the user hid is left out of the window's picture.
  w->Chart()->graph(2)->setVisible(false);
  QVERIFY(!w->Chart()->ChannelShown(3));
  boxes.Clear();
  w->findChild<QAction*>("act3")->trigger();
  QCOMPARE(boxes.Texts().size(), 1);
  const QImage window_hidden = Picture();
  QVERIFY(window_hidden != window_all);
  QCOMPARE(window_hidden, tcs::ui::RenderReportPicture(tcs::TestChartSource(bench_->Db(), test),
                                                       tcs::ui::ReportChannelsOf(*w->Chart(), 16))
                              .image);
  w.reset();

  // The command: every curve, the same picture as the window's; the report's path printed.
  QFile::remove(AppPath("TmpLine.jpg"));
  const CliRun run = Cli(QString("report %1").arg(id));
  QVERIFY2(run.exit_code == 0, qPrintable(run.err));
  const QString path = run.out.trimmed();
  QVERIFY2(path.startsWith(QDir::cleanPath(AppPath("导出数据")) + "/") ||
               path.startsWith(AppPath("导出数据") + "/"),
           qPrintable(path));
  // The window's reports of the same second keep their files: then this one is numbered.
  QVERIFY2(QRegularExpression("_测试报告_R-17(_[0-9]+)?\\.xls$").match(path).hasMatch(),
           qPrintable(path));
  QVERIFY(QFile::exists(path));
  QVERIFY(QFile(path).size() > 0);
  QCOMPARE(Picture(), window_all);
}

void ReportCliTest::commandErrors() {
  const long long id = ArchivedTest();
  QVERIFY(id > 0);
  struct Case {
    QString args;
    int exit_code;
    QString said;  // part of standard error
  };
  const Case cases[] = {
      {"report", 2, "需要一个测试编号"},
      {"report abc", 2, "“abc”不是测试编号"},
      {"report 1 2", 2, "需要一个测试编号"},
      {"report 999", 1, "999"},
  };
  for (const Case& c : cases) {
    const CliRun run = Cli(c.args);
    QVERIFY2(run.exit_code == c.exit_code, qPrintable(c.args + ": " + run.err));
    QVERIFY2(run.err.contains(c.said), qPrintable(c.args + ": " + run.err));
    QVERIFY2(run.out.isEmpty(), qPrintable(c.args + ": " + run.out));
  }
  QVERIFY(!QFile::exists(AppPath("导出数据")));

  // The export folder cannot be made: said, exit 1, nothing printed as written.
  QFile blocker(AppPath("导出数据"));
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const CliRun blocked = Cli(QString("report %1").arg(id));
  QCOMPARE(blocked.exit_code, 1);
  QVERIFY(!blocked.err.isEmpty());
  QVERIFY2(blocked.out.isEmpty(), qPrintable(blocked.out));
}

// The same report as a PDF, from the window and from the command: the book's sheets on their
// pages, numbered through; an option the command does not know is refused.
void ReportCliTest::reportAsPdf() {
  const long long id = ArchivedTest();
  QVERIFY(id > 0);
  std::string error;
  auto w = std::make_unique<MainWindow>(*bench_);
  QVERIFY2(w->OpenArchivedTest(id, &error), error.c_str());
  QVERIFY(w->Chart()->WaitForLoad());
  MessageBoxRecorder boxes;
  w->findChild<QAction*>("act11")->trigger();
  QCOMPARE(boxes.Texts().size(), 1);
  QVERIFY2(boxes.Texts()[0].startsWith("导出测试报告(PDF)成功"), qPrintable(boxes.Texts()[0]));
  const QRegularExpression named("文件: (.*_测试报告_R-17(_[0-9]+)?\\.pdf)$");
  const QString window_pdf = named.match(boxes.Texts()[0]).captured(1);
  QVERIFY2(QFile::exists(window_pdf), qPrintable(boxes.Texts()[0]));
  w.reset();

  const CliRun run = Cli(QString("report %1 --pdf").arg(id));
  QVERIFY2(run.exit_code == 0, qPrintable(run.err));
  const QString path = run.out.trimmed();
  QVERIFY2(QRegularExpression("/导出数据/[0-9]{14}_测试报告_R-17(_[0-9]+)?\\.pdf$").match(path).hasMatch(),
           qPrintable(path));
  for (const QString& pdf : {window_pdf, path}) {
    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    QVERIFY(text.waitForFinished(120000));
    QCOMPARE(text.exitCode(), 0);
    const QString all = QString::fromUtf8(text.readAllStandardOutput());
    // The first sheet (its header, title and figures), then the heat-run result with its
    // signature lines, then the channel sheet, every page numbered through the document.
    QVERIFY2(all.contains("报告编号:R-17"), qPrintable(all));
    QVERIFY(all.contains("温度巡检仪测试报告"));
    QVERIFY(all.contains("数值图(Max,Min,Ave)"));
    QVERIFY(all.indexOf("温升试验结果") > all.indexOf("温度巡检仪测试报告"));
    QVERIFY(all.indexOf("批准") > all.indexOf("温升试验结果"));
    QVERIFY(all.indexOf("通道明细") > all.indexOf("批准"));
    const int pages = all.count(QChar('\f'));
    QVERIFY(pages >= 3);
    const QString packed = QString(all).remove(QChar(' '));  // the text tool drops some blanks
    for (int page = 1; page <= pages; ++page) {
      QVERIFY2(packed.contains(QString("第%1页共%2页").arg(page).arg(pages)), qPrintable(all));
    }
  }

  const CliRun unknown = Cli(QString("report %1 --pfd").arg(id));
  QCOMPARE(unknown.exit_code, 2);
  QVERIFY2(unknown.err.contains("--pfd"), qPrintable(unknown.err));
}

QTEST_MAIN(ReportCliTest)
#include "report_cli_test.moc"
