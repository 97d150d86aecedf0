// The subcommands of qtplug; each returns the program's exit status.
#pragma once

#include <string>

#include "qtplugin.h"

// The exports that qtplug calls.
struct PluginExports {
  decltype(&QT_CODEC_init) codecInit = nullptr;
  decltype(&QT_CODEC_GetAttr) codecGetAttr = nullptr;
  decltype(&QT_CODEC_release) codecRelease = nullptr;
  decltype(&QT_CODEC_start) codecStart = nullptr;
  decltype(&QT_CODEC_decode) codecDecode = nullptr;
  decltype(&QT_CODEC_stop) codecStop = nullptr;
  decltype(&QT_Play_init) playInit = nullptr;
  decltype(&QT_Play_GetAttr) playGetAttr = nullptr;
  decltype(&QT_Play_start) playStart = nullptr;
  decltype(&QT_Play_decode) playDecode = nullptr;
  decltype(&QT_Play_stop) playStop = nullptr;
  decltype(&QT_Play_release) playRelease = nullptr;
};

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
