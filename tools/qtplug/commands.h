// The subcommands of qtplug; each returns the program's exit status.
#pragma once

#include <string>

#include "tools/qtplug/plugin_library.h"

struct InfoOptions {
  std::string path;
  bool json = false;
};

int runInfo(const PluginExports& plugin, const InfoOptions& options);
