// tcscan-cli setups list / export NAME FILE / import FILE: the bench's test set-ups, carried to
// another bench as readable files.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "setups/setup_file.h"
#include "setups/setup_store.h"
#include "support/format.h"
#include "support/printable.h"

namespace tcs::cli {

namespace {

const char kSetupsUsage[] =
    "用法：tcscan-cli setups list | setups export 方案名称 文件 | setups import 文件";

int ListCommand(Database& db) {
  std::vector<TestSetup> setups;
  std::string error;
  // A damaged set-up is said after the others are listed.
  const bool whole = ListSetups(db, &setups, &error);
  if (!whole && setups.empty()) {
    Fail("setups list", error);
    return kFailedExitCode;
  }
  // Read by scripts: the headings stay in ASCII. Names and texts hold no tab or line break.
  std::printf("name\tunit model\tinterval s\trate window min\tthreshold K/h\tfinal readings\t"
              "named channels\n");
  for (const TestSetup& s : setups) {
    int named = 0;
    for (int c = 1; c <= kChannelCount; ++c) named += !s.channels.Row(c).name.empty();
    std::printf("%s\t%s\t%d\t%d\t%s\t%d\t%d\n", s.name.c_str(), s.unit_model.c_str(),
                s.interval_ms / 1000, s.heat_run.window_minutes,
                FormatNumber(s.heat_run.threshold_k_per_h).c_str(), s.heat_run.final_readings,
                named);
  }
  if (!whole) {
    std::fflush(stdout);
    Fail("setups list", error);
    return kFailedExitCode;
  }
  return 0;
}

}  // namespace

int RunSetups(const Invocation& invocation) {
  const std::vector<std::string>& args = invocation.positional;
  if (!invocation.flags.empty()) {
    Fail("setups", "不认识的选项 " + PrintableExcerpt(invocation.flags.front(), 32));
    return kUsageExitCode;
  }
  const bool list = args.size() == 1 && args[0] == "list";
  const bool export_file = args.size() == 3 && args[0] == "export";
  const bool import_file = args.size() == 2 && args[0] == "import";
  if (!list && !export_file && !import_file) {
    Fail("setups", kSetupsUsage);
    return kUsageExitCode;
  }
  const std::string name = "setups " + args[0];
  // Listing and exporting only read; an import may set up a bench that has not run yet.
  Database* const db = StartCommand(invocation, name, nullptr,
                                    import_file ? DatabaseUse::kMayCreate : DatabaseUse::kExisting);
  if (db == nullptr) return kFailedExitCode;
  if (list) return ListCommand(*db);

  std::string error;
  if (export_file) {
    TestSetup setup;
    bool found = false;
    if (!LoadSetup(*db, args[1], &setup, &found, &error)) {
      Fail(name, error);
      return kFailedExitCode;
    }
    if (!ExportSetupFile(setup, args[2], &error)) {
      Fail(name, error);
      return kFailedExitCode;
    }
    std::printf("%s\n", args[2].c_str());
    return 0;
  }
  TestSetup setup;
  if (!ReadSetupFile(args[1], &setup, &error)) {
    Fail(name, error + "；试验方案没有导入");
    return kFailedExitCode;
  }
  if (!SaveSetup(*db, setup, SetupSave::kNew, &error)) {
    Fail(name, error + "；要替换它，请先在窗口中删除本机的这个方案，或改文件中的方案名称");
    return kFailedExitCode;
  }
  int named = 0;
  int limited = 0;
  for (int c = 1; c <= kChannelCount; ++c) {
    named += !setup.channels.Row(c).name.empty();
    limited += setup.channels.Row(c).low || setup.channels.Row(c).high ||
               setup.channels.Row(c).rise_limit;
  }
  std::printf("试验方案“%s”已导入：%d 个通道有名称，%d 个通道有限值，环境通道 %d 个\n",
              setup.name.c_str(), named, limited,
              static_cast<int>(setup.channels.AmbientChannels().size()));
  return 0;
}

}  // namespace tcs::cli
