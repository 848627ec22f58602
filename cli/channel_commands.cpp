// tcscan-cli channels export FILE / channels import FILE: the channel table as a CSV file.
#include <cstdio>
#include <string>

#include "channels/channel_csv.h"
#include "channels/channel_store.h"
#include "cli/commands.h"

namespace tcs::cli {

int RunChannels(const Invocation& invocation) {
  const std::vector<std::string>& args = invocation.positional;
  if (!invocation.flags.empty()) {
    std::fprintf(stderr, "tcscan-cli channels: unknown option %s\n",
                 invocation.flags.front().c_str());
    return 2;
  }
  if (args.size() != 2 || (args[0] != "export" && args[0] != "import")) {
    std::fprintf(stderr, "tcscan-cli channels: usage: channels export FILE | channels import FILE\n");
    return 2;
  }
  const std::string& file = args[1];
  if (!StartCommand(invocation, "channels " + args[0], false)) return 1;
  std::string error;
  if (args[0] == "export") {
    std::string problem;
    const ChannelTable table = LoadChannelTable(&problem);
    if (!problem.empty()) {
      std::fprintf(stderr, "tcscan-cli channels export: %s\n", problem.c_str());
      return 1;
    }
    if (!ExportChannelTable(table, file, &error)) {
      std::fprintf(stderr, "tcscan-cli channels export: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s\n", file.c_str());
    return 0;
  }
  ChannelTable table;
  if (!ImportChannelTable(file, &table, &error)) {
    std::fprintf(stderr, "tcscan-cli channels import: %s; nothing changed\n", error.c_str());
    return 1;
  }
  if (!SaveChannelTable(table, &error)) {
    std::fprintf(stderr, "tcscan-cli channels import: %s\n", error.c_str());
    return 1;
  }
  int named = 0;
  int limited = 0;
  for (int c = 1; c <= kChannelCount; ++c) {
    named += !table.Row(c).name.empty();
    limited += table.Row(c).low || table.Row(c).high;
  }
  const int ambient = table.AmbientChannel();
  std::printf("通道设置已导入：%d 个通道有名称，%d 个通道有上下限，环境通道 %s\n", named, limited,
              ambient > 0 ? ("CH" + std::to_string(ambient)).c_str() : "无");
  return 0;
}

}  // namespace tcs::cli
