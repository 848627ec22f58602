// Export file names: a name is claimed once, by one writer, and never replaced; numbered names
// for the same second; many writers at once, in processes of their own; and tcscan-cli's
// exports run in quick succession.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_start.h"
#include "reports/export_file.h"
#include "support/unique_file.h"
#include "tests/core/store_fixture.h"

namespace tcs {
namespace {

namespace fs = std::filesystem;

TEST(NumberedName, TheNumberGoesBeforeTheExtension) {
  const struct {
    const char* path;
    int n;
    const char* name;
  } cases[] = {
      {"/a/20240305090702_测试报告.xls", 1, "/a/20240305090702_测试报告.xls"},
      {"/a/20240305090702_测试报告.xls", 2, "/a/20240305090702_测试报告_2.xls"},
      {"/a/20240305090702_历史明细记录.csv", 13, "/a/20240305090702_历史明细记录_13.csv"},
      {"/a/x.csv.part", 2, "/a/x.csv_2.part"},
      {"/a.b/name", 3, "/a.b/name_3"},  // a dot in a folder's name is no extension
      {"/a/.hidden", 2, "/a/.hidden_2"},
      {"plain", 2, "plain_2"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberedName(c.path, c.n), c.name) << c.path << c.n;
}

// A report number goes before the extension of the name the export asks for, in a form that
// stays inside the export folder and that a file name can hold.
TEST(ExportFileName, AReportNumberFindsTheTest) {
  const LocalTime t{2026, 12, 13, 17, 52, 17, 0};
  const struct {
    const char* suffix;
    const char* number;
    const char* name;
  } cases[] = {
      {"_测试报告.xls", "", "20261213175217_测试报告.xls"},
      {"_测试报告.xls", "  \t ", "20261213175217_测试报告.xls"},
      {"_测试报告.xls", "RW-2026-001", "20261213175217_测试报告_RW-2026-001.xls"},
      {"_测试明细记录.csv", " RW 2026/001 ", "20261213175217_测试明细记录_RW_2026_001.csv"},
      {"_测试报告.pdf", "../../etc/passwd", "20261213175217_测试报告_.._.._etc_passwd.pdf"},
      {"_测试报告.xls", "A\\B:C*D?E\"F<G>H|I", "20261213175217_测试报告_A_B_C_D_E_F_G_H_I.xls"},
      {"_测试报告.xls", "温升-01。", "20261213175217_测试报告_温升-01。.xls"},
      {"_测试报告.xls", "R1...", "20261213175217_测试报告_R1.xls"},
      {"_测试报告.xls", "\xff\xfe" "1", "20261213175217_测试报告___1.xls"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExportFileName("/b/", t, c.suffix, c.number), std::string("/b/导出数据/") + c.name)
        << c.number;
  }
  // Long numbers are cut between characters, never inside one.
  std::string long_number;
  for (int i = 0; i < 40; ++i) long_number += "温";
  const std::string part = ReportNumberPart(long_number);
  EXPECT_EQ(part, "_" + long_number.substr(0, 63));
}

class ExportNamesTest : public StoreTest {
 protected:
  std::vector<std::string> Files(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::u8path(folder))) {
      names.push_back(e.path().filename().u8string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string Read(const std::string& path) { return ReadFile(path); }
};

// Each way of giving a part file its name: a file, a folder or a link at the name is left as
// it is, and the next free numbered name is taken.
TEST_F(ExportNamesTest, EveryPlacementLeavesWhatHasTheName) {
  const PlaceMethod methods[] = {PlaceMethod::kRenameNoReplace, PlaceMethod::kLink,
                                 PlaceMethod::kClaimAndRename};
  for (PlaceMethod method : methods) {
    SCOPED_TRACE(static_cast<int>(method));
    const std::string folder = dir_ + "m" + std::to_string(static_cast<int>(method)) + "/";
    fs::create_directories(folder + "r_2.csv");  // a folder holds the second name
    const std::string path = folder + "r.csv";
    { std::ofstream(path) << "older"; }
    ASSERT_EQ(symlink("/nowhere", (folder + "r_3.csv").c_str()), 0);  // a broken link the third

    std::string name, part, error;
    const int fd = ClaimPartFile(path, &name, &part, &error);
    ASSERT_GE(fd, 0) << error;
    EXPECT_EQ(name, folder + "r_4.csv");
    EXPECT_EQ(part, folder + "r_4.csv.part");
    ASSERT_EQ(write(fd, "mine", 4), 4);
    close(fd);
    // Someone else takes the claimed name meanwhile, without a part file.
    { std::ofstream(name) << "theirs"; }
    ASSERT_TRUE(PlaceWithoutReplacing(part, path, &name, &error, method)) << error;
    EXPECT_EQ(name, folder + "r_5.csv");
    EXPECT_EQ(Read(name), "mine");
    EXPECT_EQ(Read(folder + "r_4.csv"), "theirs");
    EXPECT_EQ(Read(path), "older");
    EXPECT_TRUE(fs::is_directory(folder + "r_2.csv"));
    EXPECT_TRUE(fs::is_symlink(folder + "r_3.csv"));
    EXPECT_FALSE(fs::exists(part));
    EXPECT_EQ(Files(folder),
              (std::vector<std::string>{"r.csv", "r_2.csv", "r_3.csv", "r_4.csv", "r_5.csv"}));
  }
}

// Writers in processes of their own, let go at the same moment on the same name: each file
// once, whole, under a name of its own.
TEST_F(ExportNamesTest, WritersAtTheSameMomentGetANameEach) {
  constexpr int kWriters = 8;
  const PlaceMethod methods[] = {PlaceMethod::kRenameNoReplace, PlaceMethod::kLink,
                                 PlaceMethod::kClaimAndRename};
  for (PlaceMethod method : methods) {
    SCOPED_TRACE(static_cast<int>(method));
    const std::string folder = dir_ + "w" + std::to_string(static_cast<int>(method)) + "/";
    fs::create_directories(folder);
    const std::string path = folder + "20240305090702_历史明细记录.csv";
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        close(go[1]);
        char byte = 0;
        if (read(go[0], &byte, 1) != 0) _exit(2);  // waits for the pipe's end
        std::string name, part, error;
        const int fd = ClaimPartFile(path, &name, &part, &error);
        if (fd < 0) _exit(3);
        const std::string text = "writer " + std::to_string(w);
        const bool written =
            write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        close(fd);
        _exit(written && PlaceWithoutReplacing(part, path, &name, &error, method) ? 0 : 4);
      }
      children.push_back(child);
    }
    close(go[0]);
    close(go[1]);  // all writers start
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::vector<std::string> files = Files(folder);
    ASSERT_EQ(files.size(), static_cast<size_t>(kWriters)) << ::testing::PrintToString(files);
    std::set<std::string> contents;
    for (const std::string& f : files) {
      EXPECT_EQ(f.find(".part"), std::string::npos) << f;
      contents.insert(Read(folder + f));
    }
    EXPECT_EQ(contents.size(), static_cast<size_t>(kWriters));
    EXPECT_NE(std::find(files.begin(), files.end(), "20240305090702_历史明细记录.csv"),
              files.end());
    EXPECT_NE(std::find(files.begin(), files.end(), "20240305090702_历史明细记录_8.csv"),
              files.end());
  }
}

// The command line as the user ran it: two test exports one after the other, then three
// history exports at once. Every file stays, with its own rows.
TEST_F(ExportNamesTest, QuickSuccessiveCliExportsKeepEveryFile) {
  StartDatabase();
  for (const char* at : {"2024-03-05 08:00:00", "2024-03-05 10:00:00"}) {
    TestStart s;
    s.started = at;
    s.module_count = 1;
    s.decimals = 1;
    ASSERT_TRUE(StartNewTest(archive_, db(), s).started);
    ASSERT_TRUE(
        ExecSql(db(), std::string("insert into newdata(dtime2,val1) values ('") + at + "', 20.5)"));
  }
  ASSERT_TRUE(
      ExecSql(db(), "insert into olddata(dtime,dtime2,val1) values "
              "('2024-03-01 10:00:00','2024-03-05 09:00:00',21.5)"));
  db().Close();  // the commands are other processes on the same file
  const std::string cli = std::string(TCSCAN_CLI_PATH) + " ";
  const std::string dir = " --dir '" + dir_ + "' >/dev/null 2>&1";
  ASSERT_EQ(
      std::system((cli + "export-test 2" + dir + " && " + cli + "export-test 1" + dir).c_str()), 0);
  const std::string history = cli + "export-history" + dir;
  ASSERT_EQ(std::system(("s=0; " + history + " & a=$!; " + history + " & b=$!; " + history +
                         " || s=1; wait $a || s=1; wait $b || s=1; exit $s")
                            .c_str()),
            0);

  const std::string folder = dir_ + "导出数据/";
  int tests = 0, histories = 0;
  std::set<std::string> starts;
  for (const std::string& f : Files(folder)) {
    EXPECT_EQ(f.find(".part"), std::string::npos) << f;
    const std::string text = Read(folder + f);
    if (f.find("_测试明细记录") != std::string::npos) {
      ++tests;
      starts.insert(text.find("2024-03-05 08:00:00") != std::string::npos ? "test 1" : "test 2");
    } else if (f.find("_历史明细记录") != std::string::npos) {
      ++histories;
      EXPECT_NE(text.find("\r\n1,2024-03-01 10:00:00,2024-03-05 09:00:00,21.5\r\n"),
                std::string::npos)
          << f;
    }
  }
  EXPECT_EQ(tests, 2);
  EXPECT_EQ(starts, (std::set<std::string>{"test 1", "test 2"}));
  EXPECT_EQ(histories, 3);
}

}  // namespace
}  // namespace tcs
