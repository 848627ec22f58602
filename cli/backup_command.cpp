// tcscan-cli backup FILE: the database copied whole into one new file, also while the window
// runs a test on the folder.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "store/backup.h"
#include "store/database.h"
#include "support/app_dir.h"
#include "support/printable.h"

namespace tcs::cli {

int RunBackup(const Invocation& invocation) {
  if (!invocation.flags.empty()) {
    Fail("backup", "不认识的选项 " + PrintableExcerpt(invocation.flags.front(), 32));
    return kUsageExitCode;
  }
  if (invocation.positional.size() != 1 || invocation.positional[0].empty()) {
    Fail("backup", "用法：tcscan-cli backup 文件 [--dir 程序文件夹]");
    return kUsageExitCode;
  }
  const std::string& target = invocation.positional[0];
  // Only SQLite opens the database: no tables made, no configuration read, nothing written to it.
  if (!FindDatabase(invocation, "backup")) return kFailedExitCode;
  SetAppDir(invocation.dir);
  BackupResult result;
  {
    TerminalStatus status;
    InstallStopOnInterrupt(status);
    status.StatusText("正在备份数据库>>>>>>[" + target + "]");
    bool bar = false;
    long long shown = 0;
    result = BackupDatabase(DatabaseFileIn(invocation.dir), target, [&](long long done, long long total) {
      if (!bar) {
        status.StatusProgress(std::to_string(total));
        status.StatusReset();
        bar = true;
      }
      status.StatusStep(static_cast<int>(done - shown));
      shown = done;
      return !status.StopFlag();
    });
    status.StatusClose();
  }
  switch (result.end) {
    case BackupResult::kDone:
      std::printf("数据库已备份到 %s\n", target.c_str());
      return 0;
    case BackupResult::kExists:
      Fail("backup", target + " 已存在，没有覆盖它；请换一个文件名");
      return kFailedExitCode;
    case BackupResult::kStopped:
      Fail("backup", "已停止；没有留下备份文件");
      return kStoppedExitCode;
    case BackupResult::kFailed:
      break;
  }
  Fail("backup", "备份失败，没有留下备份文件：" + result.error);
  return kFailedExitCode;
}

}  // namespace tcs::cli
