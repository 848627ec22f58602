// The acquisition loop and the small helpers shared by the connect phase and the cycles.
#include "acquisition/acquisition_run.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "link/frame.h"
#include "link/port_choice.h"
#include "store/database.h"
#include "support/codepage.h"
#include "support/log.h"
#include "support/log_names.h"

namespace tcs {

// The view, bench, interval and port must outlive the run; db_ is the bench's database, used for
// every statement.
AcquisitionRun::AcquisitionRun(AcquisitionView* view, Bench& bench,
                               const std::atomic<int>* interval_ms, PortHandle* port)
    : view_(view), bench_(bench), interval_ms_(interval_ms), port_(port), db_(bench.Db()) {}

void AcquisitionRun::Execute() {
  last_reply_.clear();
  // Baseline for the log-loss count: MeasurementCycle compares the database's count with it to end
  // the test when the log was deleted meanwhile.
  log_losses_ = db_.LogLosses();
  *port_ = kInvalidPort;
  const std::string choice = bench_.Port().Get();
  // Automatic choice tries every listed port in turn; any other choice is the only candidate.
  if (choice == kAutoSelect) {
    candidates_ = ListPorts(bench_.Ports());
  } else {
    candidates_ = {choice};
  }
  for (;;) {
    // Keeps the loop from spinning at full speed while every candidate fails to open and Scan
    // returns at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (*port_ == kInvalidPort) {
      const Outcome connected = ConnectPhase();
      if (connected == Outcome::kEnd) break;
      // A port left invalid sends the next pass back to the scan, starting from the first
      // candidate.
      if (connected == Outcome::kGaveUp) continue;
    }
    if (MeasurementCycle() == Outcome::kEnd) break;
  }
  // Runs after every way out of the loop, so rows still waiting in memory are stored or saved to a
  // file.
  StoreBeforeEnd();
}

std::string AcquisitionRun::Request(const std::string& payload, uint32_t budget_ms,
                                    bool stoppable) {
  // Only with stoppable does a stop request cut the exchange short; connect requests always run
  // their full budget.
  return ExchangeFrame(*port_, BuildFrame(payload), budget_ms, bench_.Link(),
                       stoppable ? &bench_.Acquisition().stop_requested : nullptr);
}

void AcquisitionRun::Show(std::vector<ViewEvent> events) {
  if (!events.empty()) view_->Apply(events);
}

AcquisitionRun::Outcome AcquisitionRun::End() {
  bench_.Acquisition().running = 0;
  Show(KeepReportFields(true));
  return Outcome::kEnd;
}

AcquisitionRun::Outcome AcquisitionRun::EndOnFailedStatement() {
  bench_.Acquisition().running = 0;
  std::vector<ViewEvent> changes = KeepReportFields(true);
  changes.push_back(Message{"数据库操作失败，测试已停止。\n" + db_error_});
  Show(std::move(changes));
  return Outcome::kEnd;
}

AcquisitionRun::Outcome AcquisitionRun::EndOnLostLog() {
  bench_.Acquisition().running = 0;
  std::vector<ViewEvent> changes = KeepReportFields(true);
  changes.push_back(Message{"数据库的日志文件在测试中被删除，测试已停止。\n" + db_.LogLossText() +
                            "\n测试的读数都保留着：未写入的读数在停止时写入重新打开的数据库，"
                            "不能写入时保存到数据库旁的文件。\n请检查数据后重新启动本程序。"});
  Show(std::move(changes));
  return Outcome::kEnd;
}

// Report fields are only marked once the test has started, that is, after newdata was emptied.
std::vector<ViewEvent> AcquisitionRun::KeepReportFields(bool test_ended) const {
  if (!newdata_emptied_) return {};
  return {ReportFieldsKept{test_ended}};
}

void AcquisitionRun::LoseConnection() {
  ClosePort(*port_);
  WriteLog("通讯失败", kErrorLog);
  *port_ = kInvalidPort;
  std::vector<ViewEvent> changes;
  // Shown once per loss; ReadConfiguration clears shown_lost_ on the next connection.
  if (!shown_lost_) {
    shown_lost_ = true;
    changes = KeepReportFields(true);
    changes.push_back(ConnectionState{false});
  }
  // Once the test has started; a failure before its first connection is no loss.
  if (newdata_emptied_ && lost_since_.empty()) AddInstrumentLost(&changes);
  Show(std::move(changes));
}

std::string HexByteText(int n) {
  static const char kDigits[] = "0123456789ABCDEF";
  // Only the low 8 bits count: 26 gives "1A", 300 gives "2C".
  const unsigned byte = static_cast<unsigned>(n) & 0xFFu;
  return std::string{kDigits[byte >> 4], kDigits[byte & 0xFu]};
}

// Reads the two hex characters at pos-1 and pos; pos 9 reads "0A" as 10. Returns -1 when the reply
// is too short or either character is not hex.
int ReplyByte(const std::string& reply, size_t pos) {
  if (pos < 1 || reply.size() < pos + 1) return -1;
  int value = 0;
  for (size_t i = pos - 1; i <= pos; ++i) {
    const char c = reply[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

std::string ReplyDataText(const std::string& reply) {
  if (reply.size() <= 12) return "";
  try {
    // Drops the first 8 and last 4 characters, decodes the hex and converts CP936 to UTF-8.
    return Cp936ToUtf8(HexToBytes(reply.substr(8, reply.size() - 12)));
  } catch (const std::invalid_argument&) {
    return "";
  }
}

std::string SensorTypeLetter(const std::string& code) {
  static const char* const kCodes[] = {"00", "01", "02", "03", "04", "05", "06", "07"};
  static const char* const kLetters[] = {"K", "J", "T", "E", "S", "N", "B", "R"};
  // Codes "00" to "07" map to K, J, T, E, S, N, B, R; any other code, including "", gives "".
  for (int i = 0; i < 8; ++i) {
    if (code == kCodes[i]) return kLetters[i];
  }
  return "";
}

}  // namespace tcs
