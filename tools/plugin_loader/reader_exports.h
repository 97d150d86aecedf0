// SPDX-License-Identifier: LGPL-2.1-or-later
// The reader families' twelve exports, found by name in a loaded plug-in:
// what qtplug, the tests' hosts and the benchmarks call.
#pragma once

#include <string>

#include "qtplugin.h"
#include "tools/plugin_loader/plugin_library.h"

struct ReaderExports {
  decltype(&QT_CODEC_init) codecInit = nullptr;
  decltype(&QT_CODEC_GetAttr) codecGetAttr = nullptr;
  decltype(&QT_CODEC_start) codecStart = nullptr;
  decltype(&QT_CODEC_decode) codecDecode = nullptr;
  decltype(&QT_CODEC_stop) codecStop = nullptr;
  decltype(&QT_CODEC_release) codecRelease = nullptr;
  decltype(&QT_Play_init) playInit = nullptr;
  decltype(&QT_Play_GetAttr) playGetAttr = nullptr;
  decltype(&QT_Play_start) playStart = nullptr;
  decltype(&QT_Play_decode) playDecode = nullptr;
  decltype(&QT_Play_stop) playStop = nullptr;
  decltype(&QT_Play_release) playRelease = nullptr;
};

// Finds every one; the names of those missing (each after a space), or empty.
inline std::string resolveReaderExports(PluginLibrary& library, ReaderExports& e) {
  library.resolve(e.codecInit, "QT_CODEC_init");
  library.resolve(e.codecGetAttr, "QT_CODEC_GetAttr");
  library.resolve(e.codecStart, "QT_CODEC_start");
  library.resolve(e.codecDecode, "QT_CODEC_decode");
  library.resolve(e.codecStop, "QT_CODEC_stop");
  library.resolve(e.codecRelease, "QT_CODEC_release");
  library.resolve(e.playInit, "QT_Play_init");
  library.resolve(e.playGetAttr, "QT_Play_GetAttr");
  library.resolve(e.playStart, "QT_Play_start");
  library.resolve(e.playDecode, "QT_Play_decode");
  library.resolve(e.playStop, "QT_Play_stop");
  library.resolve(e.playRelease, "QT_Play_release");
  return library.missing();
}
