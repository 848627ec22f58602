// Test fixture for the acquisition thread: a temporary program folder with its database, the
// in-process simulator on a pseudo-terminal as the chosen port, and a recorder view that applies
// every change to real grid objects and keeps it; the thread started and joined by its owner.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "acquisition/acquisition.h"
#include "acquisition/acquisition_owner.h"
#include "acquisition/acquisition_view.h"
#include "acquisition/program_tables.h"
#include "acquisition/bench.h"
#include "link/port_choice.h"
#include "grids/cycle_cells.h"
#include "grids/grids.h"
#include "sim/simulator.h"
#include "store/database.h"
#include "tests/core/db_helpers.h"
#include "support/clock.h"
#include "support/codepage.h"
#include "tests/core/log_fixture.h"

namespace tcs {

using SteadyClock = std::chrono::steady_clock;

inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
  const auto deadline = SteadyClock::now() + limit;
  while (!done()) {
    if (SteadyClock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

struct Recorded {
  ViewEvent event;
  SteadyClock::time_point at;
  int test_running;
  // The event as T; null when it is another.
  template <class T>
  const T* As() const {
    return std::get_if<T>(&event);
  }
};

// Applies every result and event to real grids through the grids' mapping, as the main window
// would, and records it. The user presses stop (of the bench's acquisition state) once the cycle
// given to StopAfterCycle has been shown.
class RecorderView : public AcquisitionView {
 public:
  explicit RecorderView(AcquisitionState& state) : state_(state) {
    channel_list.LayOut(0);
    data_table.LayOutHeadings(0);
  }

  void Apply(const std::vector<ViewEvent>& events) override {
    bool stop = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const ViewEvent& e : events) {
        ApplyOne(e);
        recorded_.push_back({e, SteadyClock::now(), state_.running.load()});
        const CycleResult* cycle = recorded_.back().As<CycleResult>();
        if (cycle != nullptr && cycle->taken && cycle->cycle == stop_after_cycle_) stop = true;
      }
    }
    if (stop) state_.RequestStop();
  }

  void StopAfterCycle(int cycle) { stop_after_cycle_ = cycle; }
  AcquisitionState& State() { return state_; }
  const AcquisitionState& State() const { return state_; }

  std::vector<Recorded> Changes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return recorded_;
  }
  // The events of one type, in order.
  template <class T>
  std::vector<T> Of() const {
    std::vector<T> out;
    for (const Recorded& r : Changes()) {
      if (const T* e = r.As<T>()) out.push_back(*e);
    }
    return out;
  }
  // The cycles taken (their rows shown), in order.
  std::vector<CycleResult> Taken() const {
    std::vector<CycleResult> out;
    for (const CycleResult& c : Of<CycleResult>()) {
      if (c.taken) out.push_back(c);
    }
    return out;
  }
  // The alarm lines handed to the window, in order: a cycle's and those of a loss.
  std::vector<AlarmEvent> AlarmLines() const {
    std::vector<AlarmEvent> lines;
    for (const Recorded& r : Changes()) {
      if (const CycleResult* c = r.As<CycleResult>()) {
        lines.insert(lines.end(), c->alarm_lines.begin(), c->alarm_lines.end());
      }
      if (const tcs::AlarmLines* l = r.As<tcs::AlarmLines>()) {
        lines.insert(lines.end(), l->lines.begin(), l->lines.end());
      }
    }
    return lines;
  }
  // Beeps: of cycles and of losses.
  int Beeps() const {
    int beeps = 0;
    for (const Recorded& r : Changes()) {
      const CycleResult* c = r.As<CycleResult>();
      beeps += (c != nullptr && c->beep) || r.As<AlarmBeep>() != nullptr;
    }
    return beeps;
  }
  // Panel changes as "panel:text".
  std::vector<std::string> PanelTexts() const {
    std::vector<std::string> out;
    for (const Recorded& r : Changes()) {
      if (const PortTried* p = r.As<PortTried>()) out.push_back("0:" + p->path);
      if (const ConnectionState* c = r.As<ConnectionState>()) {
        out.push_back(std::string("1:") + c->Text());
      }
    }
    return out;
  }
  std::string LastPanel1() const {
    const std::vector<ConnectionState> states = Of<ConnectionState>();
    return states.empty() ? "" : states.back().Text();
  }
  std::vector<std::string> Labels() const {
    std::vector<std::string> out;
    for (const StatusText& s : Of<StatusText>()) out.push_back(s.text);
    return out;
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const Message& m : Of<Message>()) out.push_back(m.text);
    return out;
  }
  std::vector<std::string> Notices() const {
    std::vector<std::string> out;
    for (const Notice& n : Of<Notice>()) out.push_back(n.text);
    return out;
  }

  ChannelList channel_list;
  DataTable data_table;
  ValueMap value_map;

 private:
  void ApplyOne(const ViewEvent& e) {
    if (const CycleResult* cycle = std::get_if<CycleResult>(&e)) {
      ShowCycle(*cycle, {&channel_list, &data_table, &value_map});
    } else if (const ProductNumber* number = std::get_if<ProductNumber>(&e)) {
      ShowProductNumber(number->text, &channel_list);
    } else if (const ProductModel* model = std::get_if<ProductModel>(&e)) {
      ShowProductModel(model->text, &channel_list);
    } else if (const ChannelHeadings* headings = std::get_if<ChannelHeadings>(&e)) {
      ShowChannelHeadings(headings->channels, &data_table);
    } else if (const ShowWay* way = std::get_if<ShowWay>(&e)) {
      if (way->rebuild) value_map.LayOutLabels(state_.config.ModuleTypes());
    } else if (const InstrumentLost* lost = std::get_if<InstrumentLost>(&e)) {
      value_map.SetStale(true, lost->last_read_at);
    }
  }

  AcquisitionState& state_;
  mutable std::mutex mutex_;
  std::vector<Recorded> recorded_;
  int stop_after_cycle_ = -1;
};

// The connection panels of a run read as attempts, in order. Each attempt shows the port on
// panel 0, then on panel 1 either "连接失败" (nothing answered in time) or "连接成功", and after
// "连接成功" either nothing more (connected when the run ended) or "连接失败" once (lost). A
// loaded machine may add attempts, as an answer can miss its budget; whatever it adds still
// reads this way. The attempts try `ports` in turn (the scan starts again from the first after
// each attempt on the last, and after a loss). Empty with a failure when the panels say anything
// else, such as "连接失败" twice in a row, or a port out of turn.
enum class Attempt { kNoAnswer, kLost, kConnected };

inline std::vector<Attempt> ConnectionAttempts(const std::vector<std::string>& panels,
                                               const std::vector<std::string>& ports) {
  std::vector<Attempt> attempts;
  const std::string failed = "1:连接失败", connected = "1:连接成功";
  size_t turn = 0;
  for (size_t i = 0; i < panels.size();) {
    const std::string shown = "0:" + ports.at(turn);
    if (panels[i] != shown || i + 1 >= panels.size()) {
      ADD_FAILURE() << "panel " << i << " is " << panels[i] << " where " << shown
                    << " with its outcome should come";
      return {};
    }
    if (panels[i + 1] == failed) {
      attempts.push_back(Attempt::kNoAnswer);
      i += 2;
      turn = (turn + 1) % ports.size();
    } else if (panels[i + 1] == connected) {
      const bool lost = i + 2 < panels.size() && panels[i + 2] == failed;
      attempts.push_back(lost ? Attempt::kLost : Attempt::kConnected);
      i += lost ? 3 : 2;
      turn = 0;
      if (!lost && i < panels.size()) {
        ADD_FAILURE() << "panel " << i << " is " << panels[i] << " after a connection that "
                      << "was never lost";
        return {};
      }
    } else {
      ADD_FAILURE() << "panel " << i + 1 << " is " << panels[i + 1];
      return {};
    }
  }
  return attempts;
}

inline std::vector<Attempt> ConnectionAttempts(const std::vector<std::string>& panels,
                                               const std::string& port) {
  return ConnectionAttempts(panels, std::vector<std::string>{port});
}

// The numbers of the cycle labels ("正在进行第N次测试......") with the times they were shown. A
// cycle whose exchange was lost shows its label again once the instrument answers again (the
// label that says the instrument was lost, between them, is left out).
struct CycleLabel {
  int cycle;
  SteadyClock::time_point at;
};

inline std::vector<CycleLabel> CycleLabels(const std::vector<Recorded>& changes) {
  const std::string head = "正在进行第", tail = "次测试......";
  std::vector<CycleLabel> labels;
  for (const Recorded& r : changes) {
    const StatusText* label = r.As<StatusText>();
    if (label == nullptr || label->text.empty()) continue;
    const std::string& text = label->text;
    if (text.rfind("仪器连接中断", 0) == 0) continue;
    if (text.size() <= head.size() + tail.size() || text.rfind(head, 0) != 0 ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0) {
      ADD_FAILURE() << "label " << text;
      continue;
    }
    labels.push_back(
        {std::stoi(text.substr(head.size(), text.size() - head.size() - tail.size())), r.at});
  }
  return labels;
}

// Cycles 1 to `cycles` each labelled, in order; a label repeats only for a cycle retried after
// a lost exchange, which the loaded machine may cause.
inline void ExpectCyclesInOrder(const std::vector<CycleLabel>& labels, int cycles) {
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.front().cycle, 1);
  EXPECT_EQ(labels.back().cycle, cycles);
  for (size_t i = 1; i < labels.size(); ++i) {
    const int step = labels[i].cycle - labels[i - 1].cycle;
    EXPECT_TRUE(step == 0 || step == 1) << labels[i - 1].cycle << " then " << labels[i].cycle;
  }
}

const LocalTime kPinned{2024, 5, 1, 10, 0, 0, 0};
const char kPinnedText[] = "2024-05-01 10:00:00";

class AcquisitionFixture : public LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    PinClock(kPinned);
    link_.fast_receive = true;
    NewBench();
  }

  // A new bench on the fixture's folder, with the fixture's clock (SetBenchClock), port roots
  // and link options, its configuration cache loaded, and a fresh view and owner: what the
  // program makes at start-up. No thread may run.
  void NewBench() {
    owner_.reset();
    view_.reset();
    bench_ = std::make_unique<Bench>(
        dir_, Clock{[this] { return BenchNow(); }}, roots_, link_);
    CreateTables(bench_->Db(), bench_->Archive());
    ASSERT_TRUE(state().config.Load(bench_->Db()));
    NewView();
  }

  AcquisitionState& state() { return bench_->Acquisition(); }

  // The bench's clock reads this function (kPinned when none is given).
  void SetBenchClock(std::function<LocalTime()> now) {
    std::lock_guard<std::mutex> lock(clock_mutex_);
    bench_now_ = std::move(now);
  }
  LocalTime BenchNow() {
    std::lock_guard<std::mutex> lock(clock_mutex_);
    return bench_now_ ? bench_now_() : now_;
  }

  void TearDown() override {
    if (!StopAndWait()) {
      // Never leave a running thread with a destroyed view: keep both alive.
      ADD_FAILURE() << "the acquisition thread did not end";
      owner_.release();
      view_.release();
      bench_.release();
    }
    owner_.reset();  // joins and frees the ended thread
    view_.reset();
    bench_.reset();
    LogFixture::TearDown();
  }

  // A fresh view with its own owner of the thread; the previous thread must have ended.
  void NewView() {
    owner_.reset();
    view_ = std::make_unique<RecorderView>(state());
    owner_ = std::make_unique<AcquisitionOwner>(view_.get(), *bench_, [this] { ++finished_; });
  }

  // A thread was started and has not ended yet.
  bool Running() const {
    const TsmThread_gz* thread = owner_ ? owner_->Current() : nullptr;
    return thread != nullptr && thread->Started() && !thread->Ended();
  }

  // What the start button does.
  void Start(int interval_ms) {
    state().stop_requested = false;
    TsmThread_gz* thread = owner_->Create();
    ASSERT_NE(thread, nullptr);
    thread->IntervalMs = interval_ms;
    state().cycle = 1;
    ASSERT_TRUE(owner_->Resume());
  }

  // The simulator, started and chosen as the port of the test; null when it did not start.
  std::unique_ptr<sim::Simulator> Instrument(const sim::SimOptions& options) {
    auto sim = std::make_unique<sim::Simulator>(options);
    if (!sim->Start()) return nullptr;
    bench_->Port().Set(options.link_path.empty() ? sim->PtyPath() : options.link_path);
    return sim;
  }

  // A test that the user stops right after cycle `cycles`; false when it did not end in time.
  bool RunCycles(int cycles, int interval_ms,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
    view_->StopAfterCycle(cycles);
    Start(interval_ms);
    return Ended(limit);
  }

  bool Ended(std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
    return WaitUntil([this] { return !Running(); }, limit);
  }
  bool StopAndWait() {
    if (!bench_) return true;
    state().RequestStop();
    return Ended();
  }
  bool CyclesDone(int cycles, std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
    return WaitUntil([this, cycles] { return state().cycle.load() > cycles; }, limit);
  }

  // The lines of today's log of that name, without their time stamps.
  std::vector<std::string> LogLines(const std::string& name) const {
    const std::string file = ReadLog(name);
    const std::string text = file == "<missing>" ? std::string() : Cp936ToUtf8(file);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      const std::string line = text.substr(start, end - start);
      const size_t stamp_end = line.find("] ");
      lines.push_back(stamp_end == std::string::npos ? line : line.substr(stamp_end + 2));
    }
    return lines;
  }
  int CountLog(const std::string& name, const std::string& line) const {
    int n = 0;
    for (const std::string& l : LogLines(name)) n += l == line;
    return n;
  }

  // The bench's database (a new bench has a new one).
  Database& db() { return bench_->Db(); }

  DbRows Query(const std::string& sql) {
    ResultSet rs;
    EXPECT_TRUE(OpenQuery(db(), sql, rs)) << sql;
    return rs.Data();
  }
  static DbValue Value(const DbRows& rows, size_t row, const std::string& column) {
    for (size_t i = 0; i < rows.columns.size(); ++i) {
      if (rows.columns[i] == column) return rows.rows.at(row).at(i);
    }
    ADD_FAILURE() << "no column " << column;
    return std::nullopt;
  }

  // The last two changes of every run: btn6 enabled, lbl2 emptied.
  void ExpectEndedCleanly() const {
    const std::vector<Recorded> changes = view_->Changes();
    ASSERT_GE(changes.size(), 2u);
    EXPECT_NE(changes[changes.size() - 2].As<StartEnabled>(), nullptr);
    const StatusText* label = changes.back().As<StatusText>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "");
    EXPECT_EQ(changes.back().test_running, 0);
    EXPECT_EQ(bench_->Acquisition().running.load(), 0);
    EXPECT_FALSE(Running());
  }

  PortRoots roots_;   // the bench's port roots (NewBench)
  LinkOptions link_;  // the bench's link options (NewBench)
  std::mutex clock_mutex_;
  std::function<LocalTime()> bench_now_;
  std::unique_ptr<Bench> bench_;
  std::unique_ptr<RecorderView> view_;
  std::unique_ptr<AcquisitionOwner> owner_;
  std::atomic<int> finished_{0};
};

}  // namespace tcs
