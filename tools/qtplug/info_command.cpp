#include <cstdio>

#include <nlohmann/json.hpp>

#include "tools/qtplug/commands.h"

int runInfo(const PluginExports& plugin, const InfoOptions& options) {
  // The library prints its own message when opening fails.
  const int32_t opened = plugin.codecInit(options.path.c_str());
  plugin.codecRelease();
  if (opened != 0) return 1;
  if (options.json) {
    const nlohmann::ordered_json report = {{"file", options.path}, {"movie", true}};
    std::printf("%s\n", report.dump(2).c_str());
  } else {
    std::printf("%s: QuickTime movie\n", options.path.c_str());
  }
  return 0;
}
