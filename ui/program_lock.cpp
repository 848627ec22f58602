/*
 * Takes a lock file named tcscan.lock in the program folder without waiting. On failure it drops
 * the lock object and writes a Chinese refusal into *refusal, naming the holder's process id when
 * the lock's info can be read.
 */
#include "ui/program_lock.h"

#include <QDir>

namespace tcs::ui {

QString ProgramLockPath(const QString& folder) {
  return QDir(folder).filePath(QStringLiteral("tcscan.lock"));
}

bool ProgramFolderLock::Take(const QString& folder, QString* refusal) {
  lock_ = std::make_unique<QLockFile>(ProgramLockPath(folder));
  // Held for the window's whole life, however long: only a dead holder makes a lock stale.
  lock_->setStaleLockTime(0);
  // A timeout of 0 tries once and returns at once; a lock held by another process reports
  // LockFailedError.
  if (lock_->tryLock(0)) return true;
  const QString shown = QDir::toNativeSeparators(QDir(folder).absolutePath());
  qint64 pid = 0;
  QString host, app;
  if (lock_->error() == QLockFile::LockFailedError && lock_->getLockInfo(&pid, &host, &app)) {
    *refusal = QStringLiteral("程序已在运行，同一个程序文件夹只能打开一个窗口。\n程序文件夹：") +
               shown + QStringLiteral("\n(正在运行的程序的进程号：%1)").arg(pid);
  } else if (lock_->error() == QLockFile::LockFailedError) {
    *refusal = QStringLiteral("程序已在运行，同一个程序文件夹只能打开一个窗口。\n程序文件夹：") + shown;
  } else {
    *refusal = QStringLiteral("无法在程序文件夹中建立锁文件，程序不能启动：\n") +
               QDir::toNativeSeparators(ProgramLockPath(folder));
  }
  // The object holds a lock only after a successful Take.
  lock_.reset();
  return false;
}

}  // namespace tcs::ui
