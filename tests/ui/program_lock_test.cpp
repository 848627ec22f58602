// One window per program folder, with real windows in processes of their own (copies of the
// program in a folder, which is their program folder): a second start on the folder says
// "程序已在运行" naming the folder and opens no database; tcscan-cli runs beside the window; a
// killed window's lock is taken over by the next start.
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "ui/program_lock.h"

namespace {

// The program (the window) beside tcscan-cli in the build's bin folder.
QString WindowProgram() {
  return QFileInfo(QStringLiteral(TCSCAN_CLI_PATH)).absolutePath() + "/tcscan";
}

// The process id written in the folder's lock file; 0 when there is none.
qint64 LockHolder(const QString& folder) {
  QLockFile lock(tcs::ui::ProgramLockPath(folder));
  qint64 pid = 0;
  QString host, app;
  return lock.getLockInfo(&pid, &host, &app) ? pid : 0;
}

// The files of a process open on the database.
QStringList DatabaseFilesOf(qint64 pid) {
  QStringList open;
  const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
  for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
    const QString target = QFile::symLinkTarget(fds.filePath(fd));
    if (target.contains(QStringLiteral("ZEB_DATA.db"))) open << target;
  }
  return open;
}

// The window's own connection is open: it holds the write-ahead log. Before it, the start-up's
// table check opens the file on a connection of its own and closes it again, so that an open
// ZEB_DATA.db alone may be gone at the next look.
bool HoldsItsConnection(qint64 pid) {
  return !DatabaseFilesOf(pid).filter(QStringLiteral("ZEB_DATA.db-wal")).isEmpty();
}

}  // namespace

class ProgramLockTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void oneWindowPerFolderAndAKilledOnesLockTakenOver();
  void eachFolderHasItsOwnLock();

 private:
  // Starts a window of the program copy; the process is kept to be ended by cleanup.
  QProcess* StartWindow();

  std::unique_ptr<QTemporaryDir> dir_;
  QString program_;
  std::vector<std::unique_ptr<QProcess>> windows_;
};

void ProgramLockTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  program_ = dir_->path() + "/tcscan";
  QVERIFY2(QFile::copy(WindowProgram(), program_), qPrintable(WindowProgram()));
}

void ProgramLockTest::cleanup() {
  for (auto& window : windows_) {
    if (window->state() != QProcess::NotRunning) {
      window->kill();
      window->waitForFinished(30000);
    }
  }
  windows_.clear();
  dir_.reset();
}

QProcess* ProgramLockTest::StartWindow() {
  auto process = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  process->setProcessEnvironment(env);
  process->setWorkingDirectory(QDir::tempPath());
  process->start(program_, {});
  windows_.push_back(std::move(process));
  return windows_.back().get();
}

void ProgramLockTest::oneWindowPerFolderAndAKilledOnesLockTakenOver() {
  const QString folder = dir_->path();
  QProcess* first = StartWindow();
  QVERIFY(first->waitForStarted(30000));
  // The window holds the lock and its database is open.
  QTRY_COMPARE_WITH_TIMEOUT(LockHolder(folder), first->processId(), 60000);
  QTRY_VERIFY_WITH_TIMEOUT(HoldsItsConnection(first->processId()), 60000);

  // A second start says so (in a box, and on its standard error) and opens no database.
  QProcess* second = StartWindow();
  QVERIFY(second->waitForStarted(30000));
  QString said;
  QTRY_VERIFY_WITH_TIMEOUT((said += QString::fromUtf8(second->readAllStandardError()))
                               .contains(QStringLiteral("程序已在运行")),
                           60000);
  QVERIFY2(said.contains(QDir::toNativeSeparators(QDir(folder).absolutePath())), qPrintable(said));
  QVERIFY2(said.contains(QString::number(first->processId())), qPrintable(said));
  QCOMPARE(second->state(), QProcess::Running);  // the box waits for its button
  QVERIFY(DatabaseFilesOf(second->processId()).isEmpty());
  QCOMPARE(LockHolder(folder), first->processId());
  second->kill();
  QVERIFY(second->waitForFinished(30000));

  // tcscan-cli works beside the window.
  QProcess cli;
  cli.start(QStringLiteral(TCSCAN_CLI_PATH), {"tests", "--dir", folder});
  QVERIFY(cli.waitForFinished(60000));
  QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
  QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
  QCOMPARE(first->state(), QProcess::Running);

  // A window killed leaves its lock file; the next start takes it over and runs.
  ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
  QVERIFY(first->waitForFinished(30000));
  QVERIFY(QFile::exists(tcs::ui::ProgramLockPath(folder)));
  QProcess* third = StartWindow();
  QVERIFY(third->waitForStarted(30000));
  // What the third window did, should it not come up as expected.
  const auto third_state = [third] {
    return QStringLiteral("state %1, exit code %2, pid %3, standard error: %4")
        .arg(third->state())
        .arg(third->exitCode())
        .arg(third->processId())
        .arg(QString::fromUtf8(third->readAllStandardError()));
  };
  const qint64 third_pid = third->processId();
  QTRY_COMPARE_WITH_TIMEOUT(LockHolder(folder), third_pid, 60000);
  QTRY_VERIFY2_WITH_TIMEOUT(HoldsItsConnection(third_pid), qPrintable(third_state()),
                            60000);
  QVERIFY(!QString::fromUtf8(third->readAllStandardError()).contains(QStringLiteral("程序已在运行")));
  QCOMPARE(third->state(), QProcess::Running);
}

void ProgramLockTest::eachFolderHasItsOwnLock() {
  // In this process: the lock of one folder held, another folder's taken, the first refused.
  QTemporaryDir other;
  QVERIFY(other.isValid());
  tcs::ui::ProgramFolderLock held;
  QString refusal;
  QVERIFY(held.Take(dir_->path(), &refusal));
  tcs::ui::ProgramFolderLock beside;
  QVERIFY(beside.Take(other.path(), &refusal));
  tcs::ui::ProgramFolderLock again;
  QVERIFY(!again.Take(dir_->path(), &refusal));
  QVERIFY2(refusal.startsWith(QStringLiteral("程序已在运行")), qPrintable(refusal));
  QVERIFY2(refusal.contains(dir_->path()), qPrintable(refusal));
}

QTEST_MAIN(ProgramLockTest)
#include "program_lock_test.moc"
