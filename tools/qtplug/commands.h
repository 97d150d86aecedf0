// The subcommands of qtplug; each returns the program's exit status.
#pragma once

#include <string>

#include "tools/plugin_loader/reader_exports.h"

// The exports that qtplug calls.
using PluginExports = ReaderExports;

struct InfoOptions {
  std::string path;
  bool json = false;
};

int runInfo(const PluginExports& plugin, const InfoOptions& options);

struct DecodeOptions {
  std::string path;
  std::string videoPath;  // Y4M; empty: none
  std::string audioPath;  // WAV; empty: none
  std::string family = "decoder";
  bool framemd5 = false;
  bool timeline = false;
  int64_t frames = -1;  // video frames at most; -1: all
};

int runDecode(const PluginExports& plugin, const DecodeOptions& options);
