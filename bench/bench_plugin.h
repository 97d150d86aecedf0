// SPDX-License-Identifier: LGPL-2.1-or-later
// The library as every benchmark reaches it: loaded at run time and called
// through its exports, as a host does, so that what they time is what a host
// gets.
#pragma once

#include <cstdint>

#include "qtplugin.h"
#include "tools/plugin_loader/plugin_exports.h"

class BenchPlugin {
 public:
  // Loads the library at `path`, or the one bench/run builds beside the
  // benchmarks when null, and finds every export; exits the benchmark when
  // it cannot.
  explicit BenchPlugin(const char* path = nullptr);

  const PluginExports& exports() const { return exports_; }

 private:
  PluginLibrary library_;
  PluginExports exports_;
};

// What the decoder family's GetAttr reports of a movie.
struct MovieAttributes {
  int16_t audioTrack = 0, videoTrack = 0;
  int32_t width = 0, height = 0, channels = 0, sampleRate = 0, bitsPerSample = 0;
  double frameRate = 0, audioSeconds = 0, videoSeconds = 0;
  char videoCodec[QTPLUGIN_CODEC_NAME_SIZE] = "", audioCodec[QTPLUGIN_CODEC_NAME_SIZE] = "";
};

// Opens the movie at `path` with the decoder family and asks GetAttr; false,
// the family released, when either fails.
bool openMovie(const PluginExports& e, const char* path, MovieAttributes& a);
