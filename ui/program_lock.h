// One window per program folder: a lock file of its own ("tcscan.lock", never one of the
// database's files) held for the window's life. A lock left by a window that was killed is
// taken over. tcscan-cli takes no such lock and runs beside the window.
#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

class QWidget;

namespace tcs::ui {

class ProgramFolderLock {
 public:
  // Takes the folder's lock. When another window holds it, *refusal says so (naming the folder)
  // and the result is false.
  bool Take(const QString& folder, QString* refusal);

 private:
  std::unique_ptr<QLockFile> lock_;
};

// The lock file of a program folder.
QString ProgramLockPath(const QString& folder);

}  // namespace tcs::ui
