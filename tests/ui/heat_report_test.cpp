// The heat-run figures of a report against the channel list's: a test run in the window against
// the simulator with an ambient channel, then the window's report of the current test and
// tcscan-cli report of it, before and after it is archived; their result sheets give the unit
// under test the test started with and the stable time of the status bar.
#include <sys/wait.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "archive/archive_schema.h"
#include "archive/archive_start.h"
#include "archive/unit_options.h"
#include "channels/channel_store.h"
#include "acquisition/acquisition.h"
#include "link/port_choice.h"
#include "link/serial_link.h"
#include "sim/simulator.h"
#include "store/database.h"
#include "tests/core/db_helpers.h"
#include "support/clock.h"
#include "tests/ui/program_folder.h"
#include "ui/frm_main.h"
#include "ui/message_box.h"

using tcs::ui::MainWindow;
using tcs::ui::MessageBoxRecorder;

namespace {

QString ReadText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The heat-run figures of a report's second sheet in the channel list's form ("rise,rate", and
// " 稳定" where it gives a stable time), by channel. The sheet keeps its figures as numbers;
// each is written back with the decimals of the channel list's text for it (`shown`), so that
// the number the text spells reads the same.
QString ZipText(const QString& path, const QString& name) {
  QProcess unzip;
  unzip.start("unzip", {"-p", path, name});
  unzip.waitForFinished(10000);
  return QString::fromUtf8(unzip.readAllStandardOutput());
}

std::map<int, QString> SheetFigures(const QString& path, const std::map<int, QString>& shown) {
  const auto member = [&](const QString& name) { return ZipText(path, name); };
  const auto dot_all = QRegularExpression::DotMatchesEverythingOption;
  QStringList strings;
  const QRegularExpression si("<si>(.*?)</si>", dot_all);
  const QRegularExpression t("<t[^>]*>(.*?)</t>", dot_all);
  for (auto m = si.globalMatch(member("xl/sharedStrings.xml")); m.hasNext();) {
    QString text;
    for (auto n = t.globalMatch(m.next().captured(1)); n.hasNext();) text += n.next().captured(1);
    strings << text;
  }
  const QRegularExpression row("<row [^>]*>(.*?)</row>", dot_all);
  const QRegularExpression cell("<c r=\"([A-Z]+)\\d+\"([^>]*?)(?:/>|>(.*?)</c>)", dot_all);
  const QRegularExpression value("<v>(.*?)</v>");
  std::map<int, QString> figures;
  // The channel sheet comes after the result sheet.
  for (auto r = row.globalMatch(member("xl/worksheets/sheet3.xml")); r.hasNext();) {
    std::map<QString, QString> cells;
    for (auto c = cell.globalMatch(r.next().captured(1)); c.hasNext();) {
      const auto m = c.next();
      const QString v = value.match(m.captured(3)).captured(1);
      cells[m.captured(1)] = m.captured(2).contains("t=\"s\"") ? strings.value(v.toInt()) : v;
    }
    if (!cells["A"].startsWith("CH")) continue;
    const int channel = cells["A"].mid(2).section(' ', 0, 0).toInt();
    const auto it = shown.find(channel);
    const QStringList parts =
        it == shown.end() ? QStringList() : it->second.section(' ', 0, 0).split(',');
    const auto as_shown = [&](const QString& v, int part) {
      if (parts.size() != 2 || v.isEmpty() || !(v[0].isDigit() || v[0] == '-')) return v;
      const int point = parts[part].indexOf('.');
      return QString::number(v.toDouble(), 'f', point < 0 ? 0 : parts[part].size() - point - 1);
    };
    figures[channel] = as_shown(cells["C"], 0) + "," + as_shown(cells["G"], 1) +
                       (cells["H"].isEmpty() ? "" : " 稳定");
  }
  return figures;
}

}  // namespace

class HeatReportTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void reportsPrintTheFiguresTheChannelListShowed();

 private:
  // tcscan-cli report TEST on the folder: the path it printed; empty with a failure otherwise.
  QString CliReport(long long test);

  std::unique_ptr<QTemporaryDir> dir_;

  std::unique_ptr<tcs::Bench> bench_;
};

void HeatReportTest::init() {
  QVERIFY(tcs::test::StartProgramFolder(&dir_, &bench_));
  QVERIFY(bench_->Archive().Usable());
  bench_->Port().Set("");
}

void HeatReportTest::cleanup() {
  bench_.reset();
  dir_.reset();
}

QString HeatReportTest::CliReport(long long test) {
  bench_->Db().Close();  // the command is another process on the same file
  const QString out = dir_->path() + "/cli.out";
  const QString err = dir_->path() + "/cli.err";
  const QString command = QStringLiteral(TCSCAN_CLI_PATH) + QString(" report %1").arg(test) +
                          " --dir '" + dir_->path() + "' >'" + out + "' 2>'" + err + "' </dev/null";
  const int status = std::system(command.toLocal8Bit().constData());
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ok) qWarning("tcscan-cli report: %s", qPrintable(ReadText(err)));
  return ok ? ReadText(out).trimmed() : QString();
}

// The clock moves 0.37 s a call, so that stored times share seconds (and lose their
// milliseconds), as they do at a bench; the figures must still be those the list showed.
void HeatReportTest::reportsPrintTheFiguresTheChannelListShowed() {
  tcs::ChannelTable table;
  table.MutableRow(1).ambient = true;
  table.MutableRow(1).name = "环境";
  tcs::HeatRunSettings settings;
  settings.window_minutes = 1;
  settings.threshold_k_per_h = 1000;  // stable within the test
  std::string error;
  QVERIFY2(tcs::SaveChannelTable(bench_->Db(), table, &error), error.c_str());
  tcs::SaveUnitUnderTest(bench_->Db(), {"YE3-132M", "A-0042", "额定负载"});
  QVERIFY2(tcs::SaveHeatRunSettings(bench_->Db(), settings, &error), error.c_str());
  tcs::sim::SimOptions options;
  options.modules = 1;
  options.decimals_code = 1;
  options.noise = 0.3;
  tcs::sim::Simulator sim(options);
  QVERIFY(sim.Start());
  QVERIFY(bench_->Port().Save(sim.PtyPath()));
  auto calls = std::make_shared<std::atomic<long long>>(0);
  // A bench whose clock moves on 370 ms at every reading of it, in test mode.
  const tcs::Clock stepped{[calls] {
    const long long ms = 370 * (*calls)++;
    const long long s = 10 * 3600 + ms / 1000;
    return tcs::LocalTime{2024,
                          5,
                          1,
                          static_cast<int>(s / 3600 % 24),
                          static_cast<int>(s / 60 % 60),
                          static_cast<int>(s % 60),
                          static_cast<int>(ms % 1000)};
  }};
  bench_ = std::make_unique<tcs::Bench>(dir_->path().toStdString(), stepped, tcs::PortRoots(),
                                       tcs::LinkOptions{true, 0});
  tcs::CreateTables(bench_->Db(), bench_->Archive());  // as the program starts with it

  auto w = std::make_unique<MainWindow>(*bench_);
  QTest::mouseClick(w->StartButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(bench_->Acquisition().cycle.load() > 400, 60000);
  QTest::mouseClick(w->StopButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!w->AcquisitionRunning(), 10000);

  std::map<int, QString> shown;
  bool rated = false, stable = false;
  for (int c = 1; c <= 8; ++c) {
    shown[c] = QString::fromStdString(w->ChannelListGrid().HeatText(10 + c));
    rated = rated || !shown[c].contains(",—");
    stable = stable || shown[c].contains("稳定");
  }
  QVERIFY2(shown[1].startsWith("—,"), qPrintable(shown[1]));  // the ambient channel: no rise
  QVERIFY(rated);
  QVERIFY(stable);
  // "稳定于 hh:mm:ss": the result sheet gives the same time, with its date.
  const QString stable_since = w->StableLabel()->text().section(' ', 1);
  QVERIFY2(!stable_since.isEmpty(), qPrintable(w->StableLabel()->text()));
  const auto result_says = [&](const QString& report) {
    const QString strings = ZipText(report, "xl/sharedStrings.xml");
    return strings.contains("YE3-132M") && strings.contains("2024-05-01 " + stable_since) &&
           ZipText(report, "xl/workbook.xml").contains("温升试验结果");
  };

  // The window's report of the current test.
  MessageBoxRecorder boxes;
  w->findChild<QAction*>("act3")->trigger();
  QCOMPARE(boxes.Texts().size(), 1);
  const QString window_report = boxes.Texts()[0].section("文件: ", 1).trimmed();
  QCOMPARE(SheetFigures(window_report, shown), shown);
  QVERIFY(result_says(window_report));
  w.reset();

  // The command's, of the current test and of the same test once archived.
  tcs::ResultSet rs;
  QVERIFY(tcs::OpenQuery(bench_->Db(), "SELECT max(id) AS id FROM archived_test WHERE latest = 1", rs));
  const long long id = rs.AsInt("id");
  QVERIFY(id > 0);
  QString report = CliReport(id);
  QVERIFY(!report.isEmpty());
  QCOMPARE(SheetFigures(report, shown), shown);
  QVERIFY(result_says(report));
  tcs::TestStart next;
  next.started = "2024-05-02 08:00:00";
  next.module_count = 1;
  next.decimals = 2;
  QVERIFY(tcs::StartNewTest(bench_->Archive(), bench_->Db(), next).started);
  report = CliReport(id);
  QVERIFY(!report.isEmpty());
  QCOMPARE(SheetFigures(report, shown), shown);
  QVERIFY(result_says(report));
}

QTEST_MAIN(HeatReportTest)
#include "heat_report_test.moc"
