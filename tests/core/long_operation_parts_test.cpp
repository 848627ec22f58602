// The pieces every long operation shares: the status window's rules, the CSV writer, and the
// owned thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/status_recorder.h"
#include "support/status_requests.h"
#include "support/csv_writer.h"
#include "support/owned_thread.h"

namespace tcs {
namespace {

TEST(StatusModel, RequestsFollowTheWindowRules) {
  StatusModel m;
  m.Step(1);  // no window: nothing, and none is created
  m.Reset();
  m.Close();
  EXPECT_FALSE(m.Exists());

  EXPECT_TRUE(m.Text("a"));
  EXPECT_EQ(m.Text(), "a");
  EXPECT_FALSE(m.BarVisible());
  EXPECT_FALSE(m.StopVisible());
  EXPECT_EQ(m.Maximum(), 1000);

  EXPECT_FALSE(m.Progress("200"));
  EXPECT_TRUE(m.BarVisible() && m.StopVisible() && m.StopEnabled());
  for (int i = 0; i < 50; ++i) m.Step(1);
  EXPECT_EQ(m.Percent(), 25);
  for (int i = 0; i < 500; ++i) m.Step(1);
  EXPECT_EQ(m.Position(), 200);  // held at the maximum
  EXPECT_EQ(m.Percent(), 100);

  m.Progress("100");  // the position is lowered to a smaller maximum
  EXPECT_EQ(m.Position(), 100);
  m.Text("b");  // a second text hides the bar and the button again
  EXPECT_FALSE(m.BarVisible());
  EXPECT_FALSE(m.StopVisible());
  EXPECT_EQ(m.Position(), 100);
  m.Reset();
  EXPECT_EQ(m.Position(), 0);

  m.Progress("0");
  m.Step(1);
  EXPECT_EQ(m.Percent(), 0);

  m.Close();
  EXPECT_FALSE(m.Exists());
  EXPECT_TRUE(m.Progress("5"));  // a fresh window in its initial state
  EXPECT_EQ(m.Text(), "show");
  EXPECT_EQ(m.Position(), 0);
}

TEST(StatusRecorder, StopButtonSetsTheFlagAndClosesTheWindow) {
  StatusRecorder r;
  r.PressStopWhen([](size_t, const std::string& line) { return line == "step:1"; });
  r.StatusText("t");
  r.StatusProgress("3");
  EXPECT_FALSE(r.StopFlag().load());
  r.StatusStep(1);
  EXPECT_TRUE(r.StopFlag().load());
  EXPECT_FALSE(r.Model().Exists());
  EXPECT_EQ(r.Lines(), (std::vector<std::string>{"text:t", "progress:3", "step:1"}));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CsvWriter, QuotesWhereNeededAndParsesBack) {
  const std::string path = ::testing::TempDir() + "csv_writer_test.csv";
  const std::vector<std::vector<std::string>> rows = {
      {"序号", "a,b", "say \"hi\"", "", "line\r\nbreak", "lone\nLF"},
      {},
      {"1", "2024-01-02 03:04:05", "", "-1.5"},
  };
  CsvWriter w;
  ASSERT_TRUE(w.Open(path)) << w.Error();
  for (const auto& row : rows) w.Row(row);
  w.Field("open row");  // ended by Close
  ASSERT_TRUE(w.Close()) << w.Error();

  const std::string bytes = ReadFile(path);
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(bytes.find("序号,\"a,b\",\"say \"\"hi\"\"\",,\"line\r\nbreak\",\"lone\nLF\"\r\n"),
            std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - 10), "open row\r\n");

  auto back = ParseCsv(bytes);
  ASSERT_EQ(back.size(), 4u);
  EXPECT_EQ(back[0], rows[0]);
  EXPECT_EQ(back[1], std::vector<std::string>{""});
  EXPECT_EQ(back[2], rows[2]);
  std::remove(path.c_str());
}

TEST(CsvWriter, UnwritableFolderIsAClearError) {
  CsvWriter w;
  EXPECT_FALSE(w.Open("/nonexistent-folder/x.csv"));
  EXPECT_NE(w.Error().find("/nonexistent-folder/x.csv"), std::string::npos);
  w.Row({"a"});  // harmless without a file
  EXPECT_FALSE(w.Close());
}

TEST(OwnedThread, RunsOnceFinishesAndIsJoinedByItsOwner) {
  OwnedThread t;
  std::atomic<int> ran{0};
  std::atomic<bool> finished{false};
  ASSERT_TRUE(t.Start([&] { ++ran; }, [&] { finished = true; }));
  EXPECT_FALSE(t.Start([&] { ++ran; }));  // not joined yet
  t.Join();
  EXPECT_FALSE(t.Running());
  EXPECT_FALSE(t.Joinable());
  EXPECT_TRUE(finished.load());
  ASSERT_TRUE(t.Start([&] { ++ran; }));  // joined: may start again
  t.Join();
  EXPECT_EQ(ran.load(), 2);
}

}  // namespace
}  // namespace tcs
