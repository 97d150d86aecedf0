// SPDX-License-Identifier: LGPL-2.1-or-later
// A whole decode pass through one reader family's exports, as a host runs
// it: start, decode with the library choosing the stream until the movie has
// ended, stop. qtplug decode and qtplug compare both run it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "tools/plugin_loader/plugin_exports.h"

// What GetAttr answers, as the pass needs it; -1: no such track.
struct MovieTracks {
  int16_t audioTrack = -1, videoTrack = -1;
  int32_t width = 0, height = 0, channels = 0, sampleRate = 0, bits = 0;
  double frameRate = 0, audioSeconds = 0, videoSeconds = 0;
};

// The exports of the family chosen, under one set of names.
struct ReaderFamily {
  const PluginExports& e;
  bool player;

  int32_t init(const char* path) const { return player ? e.playInit(path) : e.codecInit(path); }
  int32_t query(MovieTracks& m) const;
  int32_t start(int32_t streams) const { return player ? e.playStart(streams) : e.codecStart(); }
  int32_t decode(uint8_t** buffer, int32_t* size, int32_t* track, uint64_t* start, uint64_t* end) const {
    return player ? e.playDecode(buffer, size, track, start, end, QTPLUGIN_STREAM_ANY)
                  : e.codecDecode(buffer, size, track, start, end, QTPLUGIN_STREAM_ANY);
  }
  bool finished(int32_t result) const { return player ? result == QTPLUGIN_STREAM_BOTH : result == 1; }
  void stop(int32_t streams) const { player ? e.playStop(streams) : e.codecStop(); }
  void release() const { player ? e.playRelease() : e.codecRelease(); }
};

// One frame or sound block as delivered; times in microseconds.
struct Delivery {
  bool video;
  const uint8_t* data;
  size_t size;
  uint64_t start, end;
};

// Runs the pass over the tracks of a movie the family has open and queried,
// handing each delivery to `take`, which returns false to end the pass early.
// False when the streams did not start.
bool runDecodePass(const ReaderFamily& family, const MovieTracks& m, const std::function<bool(const Delivery&)>& take);
