// SPDX-License-Identifier: LGPL-2.1-or-later
#include "bench/bench_plugin.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Loads the library and resolves its exports in one step, ending the process with status 1 on
// failure, so that code holding a BenchPlugin can call through the table without checking it.
BenchPlugin::BenchPlugin(const char* path) : library_(path ? path : QTPLUGIN_LIBRARY_PATH) {
  if (!library_.loaded() || !resolvePluginExports(library_, exports_).empty()) {
    std::fprintf(stderr, "cannot load the library: %s%s\n", library_.error().c_str(), library_.missing().c_str());
    std::exit(1);
  }
}

bool openMovie(const PluginExports& e, const char* path, MovieAttributes& a) {
  char* names[2] = {a.videoCodec, a.audioCodec};
  if (e.codecInit(path) == 0 && e.codecGetAttr(&a.audioTrack, &a.videoTrack, &a.width, &a.height, &a.frameRate,
                                               &a.channels, &a.sampleRate, &a.bitsPerSample, names,
                                               &a.audioSeconds, &a.videoSeconds) == 0)
    return true;
  // Release runs even when init itself failed; after a true result it is the caller who must
  // release.
  e.codecRelease();
  return false;
}
