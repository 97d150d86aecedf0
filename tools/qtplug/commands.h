// The subcommands of qtplug; each returns the program's exit status.
#pragma once

#include <string>

#include "qtplugin.h"

// The exports that qtplug calls.
struct PluginExports {
  decltype(&QT_CODEC_init) codecInit = nullptr;
  decltype(&QT_CODEC_GetAttr) codecGetAttr = nullptr;
  decltype(&QT_CODEC_release) codecRelease = nullptr;
};

struct InfoOptions {
  std::string path;
  bool json = false;
};

int runInfo(const PluginExports& plugin, const InfoOptions& options);
