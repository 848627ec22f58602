/*
 * Tests WriteLog and DeleteFolderTree against LogFixture's temporary program folder and pinned
 * clock. WriteLog puts each line in Log/<year>/<month>/<date>__<name>.log behind a millisecond
 * timestamp and ends it with CRLF. On every call it also removes the folder of the year before
 * last, and it drops a line it cannot write without failing. FrozenFolder blocks changes to a
 * folder so the failure paths can be reached. Those tests skip when the folder cannot be frozen.
 */
#include "support/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/log_names.h"
#include "tests/core/log_fixture.h"

namespace tcs {
namespace {

namespace fs = std::filesystem;

// Parent folders are made first so a path of any depth works; the default content "x" is what the
// link test later expects to find intact in a link's target.
void MakeFile(const std::string& path, const std::string& content = "x") {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Every entry below the folder, files and folders, relative to it, in order.
std::vector<std::string> EntriesUnder(const std::string& folder) {
  std::vector<std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    entries.push_back(fs::relative(e.path(), folder).string());
  }
  // recursive_directory_iterator gives no fixed order, so the list is sorted before it is compared
  // with an expected vector.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Makes a folder refuse new and removed entries for as long as it lives: read-only for an
// ordinary user, immutable for root (whom permissions do not bind).
class FrozenFolder {
 public:
  // For a non-root user, mode 0555 removes the write bit, so no entry can be added or removed.
  // Root ignores that bit, so the immutable flag is set instead. frozen_ records whether either
  // step worked, which lets tests skip and lets the destructor undo only what was done.
  explicit FrozenFolder(const std::string& path) : path_(path) {
    if (geteuid() != 0) {
      frozen_ = chmod(path_.c_str(), 0555) == 0;
    } else {
      frozen_ = SetImmutable(true);
    }
  }
  // Writing is turned back on before the fixture's TearDown, which adds owner permissions only to
  // dir_ itself before remove_all. A folder still frozen below dir_ would therefore survive the
  // cleanup.
  ~FrozenFolder() {
    if (!frozen_) return;
    if (geteuid() != 0) {
      chmod(path_.c_str(), 0755);
    } else {
      SetImmutable(false);
    }
  }
  FrozenFolder(const FrozenFolder&) = delete;
  FrozenFolder& operator=(const FrozenFolder&) = delete;

  bool frozen() const { return frozen_; }

 private:
  // The current flags are read first so only the immutable bit changes. Any failure of open, the
  // get or the set gives false, and the descriptor is closed on every path after a successful
  // open.
  bool SetImmutable(bool on) {
    const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return ok;
  }

  std::string path_;
  bool frozen_ = false;
};

class WriteLogTest : public LogFixture {};

// Both times fall on the same date, so the second line is appended to the file the first created.
// Milliseconds print as three digits: 45 becomes 045.
TEST_F(WriteLogTest, FirstLineCreatesTheDayFileAndLaterLinesAppend) {
  WriteLog("first", kDatabaseErrorLog);
  PinClock({2024, 3, 5, 23, 59, 59, 999});
  WriteLog("second", kDatabaseErrorLog);
  EXPECT_EQ(ReadFile(dir_ + "Log/2024/3/2024-03-05__Except.log"),
            "[2024-03-05 09:07:02:045] first\r\n"
            "[2024-03-05 23:59:59:999] second\r\n");
}

// The month folder has no leading zero (1, 12), while the date in the file name is zero-padded.
// Milliseconds are padded too: 8 becomes 008, 120 stays 120.
TEST_F(WriteLogTest, FolderAndFileNamesFollowTheDate) {
  const struct {
    LocalTime t;
    const char* path;
    const char* prefix;
  } cases[] = {
      {{2024, 12, 31, 0, 0, 0, 0}, "Log/2024/12/2024-12-31__log.log", "[2024-12-31 00:00:00:000] "},
      {{2025, 1, 9, 13, 5, 7, 8}, "Log/2025/1/2025-01-09__log.log", "[2025-01-09 13:05:07:008] "},
      {{2030, 10, 1, 8, 30, 0, 120},
       "Log/2030/10/2030-10-01__log.log",
       "[2030-10-01 08:30:00:120] "},
  };
  for (const auto& c : cases) {
    PinClock(c.t);
    WriteLog("x", kNoteLog);
    EXPECT_EQ(ReadFile(dir_ + c.path), std::string(c.prefix) + "x\r\n") << c.path;
  }
}

// Each name constant picks its own file. kDatabaseErrorLog and kErrorLog differ only in letter
// case ("Except" and "except"), so they are separate files only on a case-sensitive file system.
TEST_F(WriteLogTest, EachNameHasItsOwnFile) {
  WriteLog("a", kImportedRecordLog);
  WriteLog("b", kAlarmLineLog);
  WriteLog("c", kUndecodedReadingLog);
  WriteLog("d", kDatabaseErrorLog);
  WriteLog("e", kErrorLog);
  EXPECT_EQ(ReadLog("indata"), "[2024-03-05 09:07:02:045] a\r\n");
  EXPECT_EQ(ReadLog("warning"), "[2024-03-05 09:07:02:045] b\r\n");
  EXPECT_EQ(ReadLog("except_2"), "[2024-03-05 09:07:02:045] c\r\n");
  // Names are used as given: on this file system these are two files.
  EXPECT_EQ(ReadLog("Except"), "[2024-03-05 09:07:02:045] d\r\n");
  EXPECT_EQ(ReadLog("except"), "[2024-03-05 09:07:02:045] e\r\n");
}

// The expected bytes are the code page 936 form of the text. Carriage returns and newlines inside
// the text are kept unchanged, and CRLF is added even to an empty line.
TEST_F(WriteLogTest, TextIsWrittenByteForByteInCodePage936) {
  WriteLog("测试 crc err", kAlarmLineLog);
  WriteLog("a\rb", kAlarmLineLog);  // a lone carriage return stays as it is
  WriteLog("c\r\nd\n", kAlarmLineLog);
  WriteLog("", kAlarmLineLog);
  EXPECT_EQ(ReadLog("warning"),
            "[2024-03-05 09:07:02:045] \xB2\xE2\xCA\xD4 crc err\r\n"
            "[2024-03-05 09:07:02:045] a\rb\r\n"
            "[2024-03-05 09:07:02:045] c\r\nd\n\r\n"
            "[2024-03-05 09:07:02:045] \r\n");
}

// With the year pinned to 2024, only 2022 is removed, including nested and hidden entries. 2021 is
// older but stays, so older years are left alone.
TEST_F(WriteLogTest, RemovesTheYearBeforeLastOnEveryCall) {
  PinClock({2024, 1, 1, 0, 0, 0, 0});
  MakeFile(dir_ + "Log/2022/5/2022-05-01__except.log");
  MakeFile(dir_ + "Log/2022/12/deeper/still/.hidden");
  MakeFile(dir_ + "Log/2021/1/2021-01-01__except.log");
  MakeFile(dir_ + "Log/2023/12/2023-12-31__except.log");
  WriteLog("line", kErrorLog);
  EXPECT_FALSE(fs::exists(dir_ + "Log/2022"));
  EXPECT_TRUE(fs::exists(dir_ + "Log/2021/1/2021-01-01__except.log"));
  EXPECT_TRUE(fs::exists(dir_ + "Log/2023/12/2023-12-31__except.log"));
  EXPECT_EQ(ReadLog("except"), "[2024-01-01 00:00:00:000] line\r\n");

  // A folder that appears later goes with the next line.
  MakeFile(dir_ + "Log/2022/7/x.log");
  // A 2022 folder made after the first call is removed by the next call, so the cleanup is not a
  // one-time step.
  WriteLog("again", kErrorLog);
  EXPECT_FALSE(fs::exists(dir_ + "Log/2022"));
}

// A line that cannot be written is dropped: WriteLog returns, nothing else is written or
// changed, the line does not turn up later, and the next line is written once the obstacle is
// gone.
TEST_F(WriteLogTest, UnwritableLogDropsTheLineAndReturns) {
  // "Log" is a file, so no month folder can be made under it.
  MakeFile(dir_ + "Log", "not a folder");
  // "Log" is a regular file, so no year or month folder can be made under it. Afterwards its
  // content is unchanged and no other entry exists.
  WriteLog("lost", kErrorLog);
  EXPECT_EQ(ReadFile(dir_ + "Log"), "not a folder");
  EXPECT_EQ(EntriesUnder(dir_), std::vector<std::string>{"Log"});
  fs::remove(dir_ + "Log");
  WriteLog("kept", kErrorLog);
  EXPECT_EQ(ReadLog("except"), "[2024-03-05 09:07:02:045] kept\r\n");
}

TEST_F(WriteLogTest, UnopenableFileDropsTheLineAndReturns) {
  // The day's file name is taken by a folder.
  fs::create_directories(LogPath("except"));
  // A folder holds the day file's name, so opening the file fails. The folder stays empty, which
  // shows the line was not written inside it.
  WriteLog("lost", kErrorLog);
  EXPECT_TRUE(fs::is_directory(LogPath("except")));
  EXPECT_TRUE(fs::is_empty(LogPath("except")));
  WriteLog("kept", "other");  // another log of the same day is not held back
  EXPECT_EQ(ReadLog("other"), "[2024-03-05 09:07:02:045] kept\r\n");
  fs::remove(LogPath("except"));
  WriteLog("next", kErrorLog);
  EXPECT_EQ(ReadLog("except"), "[2024-03-05 09:07:02:045] next\r\n");
}

TEST_F(WriteLogTest, ReadOnlyLogFolderDropsTheLineAndReturns) {
  fs::create_directories(dir_ + "Log");
  {
    // The inner scope ends the FrozenFolder before "kept" is written. GTEST_SKIP returns from the
    // whole test body.
    FrozenFolder frozen(dir_ + "Log");
    if (!frozen.frozen()) GTEST_SKIP() << "cannot make a read-only folder here";
    WriteLog("lost", kErrorLog);
    EXPECT_EQ(EntriesUnder(dir_), std::vector<std::string>{"Log"});
  }
  WriteLog("kept", kErrorLog);
  EXPECT_EQ(ReadLog("except"), "[2024-03-05 09:07:02:045] kept\r\n");
}

TEST_F(WriteLogTest, StuckCleanUpStillWritesTheLine) {
  MakeFile(dir_ + "Log/2022/1/a.log");
  MakeFile(dir_ + "Log/2022/2/b.log");
  FrozenFolder frozen(dir_ + "Log/2022/1");
  if (!frozen.frozen()) GTEST_SKIP() << "cannot make a read-only folder here";
  // Deleting 2022/1 fails, so the year's cleanup stops partway; a.log remains, and the line is
  // still written. What happens to 2022/2 is not checked.
  WriteLog("line", kErrorLog);
  EXPECT_TRUE(fs::exists(dir_ + "Log/2022/1/a.log"));
  EXPECT_EQ(ReadLog("except"), "[2024-03-05 09:07:02:045] line\r\n");
}

TEST_F(WriteLogTest, LinesFromManyThreadsStayWhole) {
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread writes 200 lines padded with 100 dots, so a line torn by another thread's write
    // would show up in the check below.
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        WriteLog("线程 " + std::to_string(t) + " 行 " + std::to_string(i) + std::string(100, '.'),
                 kErrorLog);
      }
    });
  }
  for (auto& thread : threads) thread.join();

  std::istringstream content(ReadLog("except"));
  std::vector<int> next(kThreads, 0);
  std::string line;
  int count = 0;
  const std::string prefix = "[2024-03-05 09:07:02:045] \xCF\xDF\xB3\xCC ";
  // getline splits at '\n', so every line should keep the '\r' of its CRLF ending.
  while (std::getline(content, line)) {
    ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
    ASSERT_EQ(line.back(), '\r');
    // t is below 4, so a single character after the prefix is the whole thread number.
    const int t = line[prefix.size()] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    // Each thread's lines arrive whole and in its own order.
    const std::string expected =
        std::to_string(t) + " \xD0\xD0 " + std::to_string(next[t]++) + std::string(100, '.') + "\r";
    ASSERT_EQ(line.substr(prefix.size()), expected);
    ++count;
  }
  // The total shows that no line was lost or written twice.
  EXPECT_EQ(count, kThreads * kLines);
}

class DeleteFolderTreeTest : public LogFixture {};

TEST_F(DeleteFolderTreeTest, RemovesEverythingBelowTheFolder) {
  MakeFile(dir_ + "tree/a.txt");
  MakeFile(dir_ + "tree/.hidden");
  MakeFile(dir_ + "tree/sub/deeper/b.txt");
  fs::create_directories(dir_ + "tree/empty");
  // The folder itself is removed along with hidden and empty subfolders, while its parent dir_
  // stays.
  EXPECT_TRUE(DeleteFolderTree(dir_ + "tree"));
  EXPECT_FALSE(fs::exists(dir_ + "tree"));
  EXPECT_TRUE(fs::exists(dir_));
}

TEST_F(DeleteFolderTreeTest, MissingFolderCountsAsGone) {
  EXPECT_TRUE(DeleteFolderTree(dir_ + "never"));
  // A missing folder returns true, with or without a trailing slash.
  EXPECT_TRUE(DeleteFolderTree(dir_ + "never/"));
}

TEST_F(DeleteFolderTreeTest, LinksAreRemovedWithoutTouchingTheirTargets) {
  MakeFile(dir_ + "outside/keep.txt");
  fs::create_directories(dir_ + "tree");
  fs::create_directory_symlink(dir_ + "outside", dir_ + "tree/link");
  fs::create_symlink(dir_ + "outside/keep.txt", dir_ + "tree/file_link");
  // Links inside the tree are removed as links: the file they point at keeps its content "x".
  EXPECT_TRUE(DeleteFolderTree(dir_ + "tree/"));
  EXPECT_FALSE(fs::exists(dir_ + "tree"));
  EXPECT_EQ(ReadFile(dir_ + "outside/keep.txt"), "x");

  // The folder itself a link (an old year's log folder pointing at an archive): the link goes,
  // the archive stays whole.
  fs::create_directory_symlink(dir_ + "outside", dir_ + "linked_tree");
  EXPECT_TRUE(DeleteFolderTree(dir_ + "linked_tree"));
  // symlink_status checks the link itself. exists() would follow the link to "outside", which
  // still exists.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ + "linked_tree")));
  EXPECT_EQ(ReadFile(dir_ + "outside/keep.txt"), "x");
}

TEST_F(DeleteFolderTreeTest, StopsAtAnEntryThatCannotBeDeleted) {
  MakeFile(dir_ + "tree/locked/a.txt");
  FrozenFolder frozen(dir_ + "tree/locked");
  if (!frozen.frozen()) GTEST_SKIP() << "cannot make a read-only folder here";
  // The frozen subfolder makes the call return false and leaves a.txt in place. FrozenFolder
  // unfreezes it when the test ends, so TearDown can remove it.
  EXPECT_FALSE(DeleteFolderTree(dir_ + "tree"));
  EXPECT_TRUE(fs::exists(dir_ + "tree/locked/a.txt"));
}

}  // namespace
}  // namespace tcs
