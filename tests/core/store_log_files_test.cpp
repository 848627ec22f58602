// The database's write-ahead log and its shared memory beside other processes. A file of them
// deleted under the folder's connection (which happens when this process has lost SQLite's locks
// and another process closes its last connection) is found before the next statement, which does
// not run; a running test then stops with a box and keeps every reading. And every ordinary end
// leaves ZEB_DATA.db holding everything, so that a copy of that file alone is a whole database.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "chart/chart_query.h"
#include "sim/files.h"
#include "store/database.h"
#include "tests/core/db_helpers.h"
#include "store/sqlite_util.h"
#include "support/app_dir.h"
#include "tests/core/acquisition_fixture.h"
#include "tests/core/store_fixture.h"

namespace tcs {
namespace {

// What another process answers: the sqlite3 shell's output for the statements, trimmed.
std::string Sqlite(const std::string& file, const std::string& sql) {
  const std::string command = "sqlite3 '" + file + "' \"" + sql + "\" 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "<popen failed>";
  std::string out;
  char buffer[256];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// What a stray reader of the file does (a file dialog's type detection, a preview): open and
// close it. POSIX drops every lock this process holds on the file with that close.
void OpenAndCloseOutsideSqlite(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0) << path;
  char byte;
  ASSERT_GE(read(fd, &byte, 1), 0);
  close(fd);
}

// The files of this process open on a deleted database file.
std::vector<std::string> DeletedDatabaseFiles() {
  std::vector<std::string> deleted;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
    if (!ec && target.find("ZEB_DATA.db") != std::string::npos &&
        target.find(" (deleted)") != std::string::npos) {
      deleted.push_back(target);
    }
  }
  return deleted;
}

long long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Another process with a connection open on the database (the sqlite3 shell after one read),
// until it is destroyed: SQLite's own close then cannot checkpoint and delete the log.
class OtherReader {
 public:
  explicit OtherReader(const std::string& file, const std::string& dir) : out_(dir + "reader.out") {
    pipe_ = popen(("sqlite3 '" + file + "' > '" + out_ + "' 2>&1").c_str(), "w");
    if (pipe_ == nullptr) return;
    std::fputs("select count(*) from sqlite_master;\n", pipe_);
    std::fflush(pipe_);
    WaitUntil([this] { return FileSize(out_) > 0; }, std::chrono::milliseconds(30000));
  }
  ~OtherReader() {
    if (pipe_ != nullptr) pclose(pipe_);
  }
  bool Reading() const { return pipe_ != nullptr && FileSize(out_) > 0; }

 private:
  std::string out_;
  FILE* pipe_ = nullptr;
};

using LogFilesTest = StoreTest;

TEST_F(LogFilesTest, ALogDeletedUnderTheConnectionIsFoundAndNothingGoesIntoIt) {
  StartDatabase();
  const std::string file = DatabaseFileIn(AppDir());
  ASSERT_TRUE(ExecSql(db(), "create table t(x integer)"));
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(ExecSql(db(), "insert into t values(" + std::to_string(i) + ")"));
  const int losses = db().LogLosses();
  // Other connections of this process, open across the loss: an operation's and the chart's.
  auto operation = std::make_unique<Database>(file, Database::Use::kOperation);
  ChartQuery chart(db());
  ASSERT_TRUE(chart.Prepare("select count(*) from t"));
  ASSERT_TRUE(chart.Next());
  chart.Finish();

  // The fault: this process loses its locks; another one, closing, takes itself for the only
  // user, checkpoints and deletes the log and its memory under the open connection.
  OpenAndCloseOutsideSqlite(file);
  ASSERT_EQ(Sqlite(file, "select count(*) from t"), "3");
  ASSERT_FALSE(std::filesystem::exists(file + "-wal"));
  ASSERT_FALSE(DeletedDatabaseFiles().empty());

  // The next statement does not run into the deleted log; the connection is closed without a
  // checkpoint (nothing of the deleted log goes over the file).
  EXPECT_FALSE(ExecSql(db(), "insert into t values(4)"));
  EXPECT_TRUE(LastSqlLogLost());
  EXPECT_FALSE(LastSqlLocked());
  EXPECT_NE(LastSqlError().find("日志文件"), std::string::npos) << LastSqlError();
  EXPECT_NE(LastSqlError().find(file + "-wal"), std::string::npos) << LastSqlError();
  EXPECT_EQ(db().LogLosses(), losses + 1);
  EXPECT_EQ(db().LogLossText().find("数据库的日志文件"), 0u) << db().LogLossText();
  const std::vector<std::string> lines = LogLines("Except");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("insert into t values(4) 异常.", 0), 0u) << lines.back();

  // While a connection opened before the loss is open, SQLite would give any new connection of
  // the process the lost log's memory: none opens, and statements wait as for a lock.
  EXPECT_FALSE(ExecSql(db(), "insert into t values(4)"));
  EXPECT_TRUE(LastSqlLocked());
  EXPECT_EQ(LastSqlError(), store_detail::WaitForLostLogText());
  EXPECT_EQ(DbErrorText([&] { Database another(file, Database::Use::kOperation); }),
            store_detail::WaitForLostLogText());
  EXPECT_EQ(DbErrorText([&] { db().OpenReader(); }), store_detail::WaitForLostLogText());
  // Once the operation's connection is closed and the idle chart's let go (as the window has
  // them do every second), fresh connections: every row is in the file.
  operation.reset();
  EXPECT_FALSE(ExecSql(db(), "insert into t values(4)"));
  EXPECT_TRUE(LastSqlLocked());
  ReleaseLostChartConnections();
  EXPECT_NO_THROW(db().Exec("insert into t values(4)"));
  ASSERT_TRUE(chart.Prepare("select count(*) from t"));
  ASSERT_TRUE(chart.Next());
  EXPECT_EQ(chart.Int(0), 4);
  chart.Close();
  EXPECT_EQ(db().LogLosses(), losses + 1);
  EXPECT_TRUE(DeletedDatabaseFiles().empty());
  EXPECT_EQ(Sqlite(file, "select group_concat(x) from t"), "1,2,3,4");
  EXPECT_EQ(Sqlite(file, "pragma integrity_check"), "ok");
}

TEST_F(LogFilesTest, AChartQueryOpenedBeforeALostLogLetsGoAtItsNextQuery) {
  StartDatabase();
  const std::string file = DatabaseFileIn(AppDir());
  ASSERT_TRUE(ExecSql(db(), "create table t(x integer)"));
  ASSERT_TRUE(ExecSql(db(), "insert into t values(1)"));
  ChartQuery chart(db());
  ASSERT_TRUE(chart.Prepare("select count(*) from t"));
  ASSERT_TRUE(chart.Next());
  OpenAndCloseOutsideSqlite(file);
  ASSERT_EQ(Sqlite(file, "select count(*) from t"), "1");
  EXPECT_FALSE(ExecSql(db(), "insert into t values(2)"));
  EXPECT_TRUE(LastSqlLogLost());
  // Busy when the loss was found: kept until the query is finished, which lets it go.
  ReleaseLostChartConnections();
  EXPECT_FALSE(ExecSql(db(), "insert into t values(2)"));
  EXPECT_TRUE(LastSqlLocked());
  chart.Finish();
  EXPECT_TRUE(ExecSql(db(), "insert into t values(2)"));
  ASSERT_TRUE(chart.Prepare("select count(*) from t"));
  ASSERT_TRUE(chart.Next());
  EXPECT_EQ(chart.Int(0), 2);
  chart.Close();
  EXPECT_EQ(Sqlite(file, "pragma integrity_check"), "ok");
  EXPECT_TRUE(DeletedDatabaseFiles().empty());
}

TEST_F(LogFilesTest, ClosingLeavesEverythingInTheDatabaseFileBesideAnotherProcess) {
  StartDatabase();
  const std::string file = DatabaseFileIn(AppDir());
  ASSERT_TRUE(ExecSql(db(), "create table t(x integer)"));
  // Another process keeps the database open: SQLite's own close would leave the log as it is.
  OtherReader reader(file, dir_);
  ASSERT_TRUE(reader.Reading());
  for (int i = 1; i <= 200; ++i) ASSERT_TRUE(ExecSql(db(), "insert into t values(" + std::to_string(i) + ")"));
  ASSERT_GT(FileSize(file + "-wal"), 0);

  db().Close();
  EXPECT_LE(FileSize(file + "-wal"), 0);  // emptied (or gone)
  // A copy of the database file alone holds every row.
  const std::string copy = dir_ + "copy.db";
  std::filesystem::copy_file(file, copy);
  EXPECT_EQ(Sqlite(copy, "select count(*) from t"), "200");
  EXPECT_EQ(Sqlite(copy, "pragma integrity_check"), "ok");
}

TEST_F(LogFilesTest, TheCommandLineEndsWithEverythingInTheDatabaseFile) {
  StartDatabase();
  const std::string file = DatabaseFileIn(AppDir());
  db().Close();
  OtherReader reader(file, dir_);
  ASSERT_TRUE(reader.Reading());
  // The instrument's files, imported by tcscan-cli while the other process reads.
  std::filesystem::create_directories(dir_ + "drive");
  sim::SimOptions values;
  values.modules = 1;
  std::string error;
  ASSERT_TRUE(sim::WriteBytes(dir_ + "drive/INFORMATION.BIN", sim::MakeInformationFile(1, 1), &error));
  ASSERT_TRUE(sim::WriteBytes(dir_ + "drive/0001.BIN",
                              sim::MakeRecordFile(values, {2026, 3, 1, 8, 0, 0}, 60, 300), &error));
  const std::string command = std::string(TCSCAN_CLI_PATH) + " import '" + dir_ + "drive' --dir '" +
                              dir_ + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);

  EXPECT_LE(FileSize(file + "-wal"), 0);
  const std::string copy = dir_ + "copy.db";
  std::filesystem::copy_file(file, copy);
  EXPECT_EQ(Sqlite(copy, "select count(*) from olddata"), "300");
  EXPECT_EQ(Sqlite(copy, "pragma integrity_check"), "ok");
}

class LogFilesAcquisitionTest : public AcquisitionFixture {};

TEST_F(LogFilesAcquisitionTest, ATestStopsWhenItsLogIsDeletedAndKeepsEveryReading) {
  sim::SimOptions options;
  options.modules = 1;
  const auto sim = Instrument(options);
  ASSERT_TRUE(sim);
  Start(1000);
  ASSERT_TRUE(CyclesDone(3));
  const std::string file = DatabaseFileIn(AppDir());
  // Between two statements of the test, so that none of them is half in the deleted log.
  db().BetweenStatements([&] {
    OpenAndCloseOutsideSqlite(file);
    ASSERT_NE(Sqlite(file, "select count(*) from newdata"), "");
    ASSERT_FALSE(std::filesystem::exists(file + "-wal"));
  });
  ASSERT_TRUE(Ended());  // without a stop request
  EXPECT_FALSE(state().stop_requested.load());
  const std::vector<std::string> messages = view_->Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("数据库的日志文件在测试中被删除，测试已停止。\n数据库的日志文件", 0), 0u)
      << messages[0];

  // Every reading the test took is in the file (the ones after the loss through a connection
  // opened afresh), the file is whole, and nothing deleted stays open.
  const int cycles = state().cycle.load() - 1;
  EXPECT_EQ(Sqlite(file, "select count(*) from newdata"), std::to_string(cycles));
  EXPECT_EQ(Sqlite(file, "pragma integrity_check"), "ok");
  EXPECT_TRUE(DeletedDatabaseFiles().empty());
  for (const auto& entry : std::filesystem::directory_iterator(AppDir())) {
    EXPECT_EQ(entry.path().filename().string().find("未写入读数"), std::string::npos)
        << entry.path();  // no rows left for a file
  }
}

}  // namespace
}  // namespace tcs
