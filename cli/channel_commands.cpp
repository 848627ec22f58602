// tcscan-cli channels export FILE / channels import FILE: the channel table as a CSV file.
#include <cstdio>
#include <string>

#include "channels/channel_csv.h"
#include "channels/channel_store.h"
#include "cli/commands.h"
#include "support/printable.h"

namespace tcs::cli {

int RunChannels(const Invocation& invocation) {
  const std::vector<std::string>& args = invocation.positional;
  if (!invocation.flags.empty()) {
    Fail("channels", "不认识的选项 " + PrintableExcerpt(invocation.flags.front(), 32));
    return kUsageExitCode;
  }
  if (args.size() != 2 || (args[0] != "export" && args[0] != "import")) {
    Fail("channels", "用法：tcscan-cli channels export 文件 | channels import 文件");
    return kUsageExitCode;
  }
  const std::string& file = args[1];
  const std::string name = "channels " + args[0];
  // An export only reads; an import may set up the table of a bench that has not run yet.
  Database* const db =
      StartCommand(invocation, name, nullptr,
                   args[0] == "export" ? DatabaseUse::kExisting : DatabaseUse::kMayCreate);
  if (db == nullptr) return kFailedExitCode;
  std::string error;
  if (args[0] == "export") {
    std::string problem;
    const ChannelTable table = LoadChannelTable(*db, &problem);
    if (!problem.empty()) {
      Fail(name, problem);
      return kFailedExitCode;
    }
    if (!ExportChannelTable(table, file, &error)) {
      Fail(name, error);
      return kFailedExitCode;
    }
    std::printf("%s\n", file.c_str());
    return 0;
  }
  ChannelTable table;
  if (!ImportChannelTable(file, &table, &error)) {
    Fail(name, error + "；通道设置没有改变");
    return kFailedExitCode;
  }
  if (!SaveChannelTable(*db, table, &error)) {
    Fail(name, error);
    return kFailedExitCode;
  }
  int named = 0;
  int limited = 0;
  int rise_limited = 0;
  for (int c = 1; c <= kChannelCount; ++c) {
    named += !table.Row(c).name.empty();
    limited += table.Row(c).low || table.Row(c).high;
    rise_limited += table.Row(c).rise_limit.has_value();
  }
  // The ambient is the average of these channels.
  std::string ambient;
  for (int c : table.AmbientChannels()) ambient += (ambient.empty() ? "CH" : "、CH") + std::to_string(c);
  std::printf("通道设置已导入：%d 个通道有名称，%d 个通道有上下限，%d 个通道有温升限值，环境通道 %s\n",
              named, limited, rise_limited, ambient.empty() ? "无" : ambient.c_str());
  return 0;
}

}  // namespace tcs::cli
