// Record import rate: one file of 200,000 records with 8 modules imported by the program's own
// code ("indata" line per record, status steps) side by side, in the same run, with a bare
// loop over the same records (prepare once, bind, step, the same log line, one transaction).
// Usage: bench_import_rate [parent folder] [records]
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "import/record_format.h"
#include "import/record_import.h"
#include "link/device_float.h"
#include "live/status_requests.h"
#include "live/test_state.h"
#include "sim/files.h"
#include "store/database.h"
#include "support/format.h"
#include "support/log.h"

namespace {

using Clock = std::chrono::steady_clock;

class QuietStatus : public tcs::StatusRequests {
 public:
  void StatusText(const std::string&) override {}
  void StatusProgress(const std::string&) override {}
  void StatusStep(int step) override { steps += step; }
  void StatusReset() override {}
  void StatusClose() override {}
  void Message(const std::string&) override {}
  long long steps = 0;
};

struct Prepared {
  std::string time;
  std::vector<double> values;
  std::string line;
};

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

double ImportOnce(const std::string& drive) {
  QuietStatus status;
  const auto t0 = Clock::now();
  const tcs::ImportOutcome outcome = tcs::ImportFolder(drive, status);
  const auto t1 = Clock::now();
  if (!outcome.Succeeded()) std::fprintf(stderr, "import failed\n");
  return Seconds(t0, t1);
}

double BareOnce(const std::vector<Prepared>& records) {
  const auto t0 = Clock::now();
  tcs::DirectConnection db;
  db.Open(tcs::DatabasePath());
  db.BeginTransaction();
  std::string sql = "insert into olddata(dtime,";
  for (int k = 1; k <= 64; ++k) sql += "val" + std::to_string(k) + ",";
  sql += "dtime2) values (?";
  for (int k = 1; k <= 65; ++k) sql += ",?";
  sql += ")";
  tcs::Statement insert = db.Prepare(sql);
  for (const Prepared& r : records) {
    insert.BindText(1, r.time);
    for (int c = 0; c < 64; ++c) insert.BindDouble(c + 2, r.values[static_cast<size_t>(c)]);
    insert.BindText(66, tcs::NowText());
    insert.Step();
    insert.Reset();
    tcs::WriteLog(r.line, "indata");
  }
  insert = tcs::Statement();
  db.Commit();
  db.Close();
  return Seconds(t0, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 2 ? std::stoi(argv[2]) : 200000;
  tcs::BenchFolder folder(tcs::BenchParent(argc, argv));
  tcs::CreateTables();
  tcs::ConnectDatabase();
  tcs::ModuleCount = 8;
  tcs::PointCount = 2;
  const std::string drive = tcs::AppDir() + "drive/";
  std::filesystem::create_directories(drive);
  tcs::sim::SimOptions values;
  values.modules = 8;
  values.decimals_code = 1;
  const std::string bytes = tcs::sim::MakeRecordFile(values, {2024, 1, 1, 0, 0, 0}, 1, count);
  std::string error;
  if (!tcs::sim::WriteBytes(drive + "0001.BIN", bytes, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The bare loop gets its texts and numbers ready beforehand.
  std::vector<Prepared> records(static_cast<size_t>(count));
  tcs::DecodedRecord decoded;
  for (int i = 0; i < count; ++i) {
    tcs::DecodeRecord(reinterpret_cast<const uint8_t*>(bytes.data()) + i * tcs::kRecordSize, 64, 2,
                      &decoded);
    Prepared& r = records[static_cast<size_t>(i)];
    r.time = decoded.time;
    for (const std::string& v : decoded.readings) r.values.push_back(std::stod(v));
    r.line = tcs::IndataLine(decoded);
  }

  std::printf("%d records of 64 readings, \"indata\" line per record\n", count);
  double best_import = 1e9, best_bare = 1e9;
  for (int round = 1; round <= 2; ++round) {
    tcs::ExecSql("delete from olddata");
    const double bare = BareOnce(records);
    tcs::ExecSql("delete from olddata");
    const double import = ImportOnce(drive);
    std::printf("round %d: bare loop %.2f s (%.0f records/s), import %.2f s (%.0f records/s)\n",
                round, bare, count / bare, import, count / import);
    if (bare < best_bare) best_bare = bare;
    if (import < best_import) best_import = import;
  }
  std::printf("best: import rate / bare loop rate = %.2f (target >= 0.70)\n",
              best_bare / best_import);
  return 0;
}
