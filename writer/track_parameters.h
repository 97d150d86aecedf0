// SPDX-License-Identifier: LGPL-2.1-or-later
// What the encoder's setters store for the next start of each track, as the
// host gave it. A start takes it into the track writer it makes, so that a
// track keeps the parameters it started with (its picture buffer and its
// blocks are sized from them) until it stops.
#pragma once

#include <cstdint>

#include "quicktime/core/mac_types.h"

struct VideoParameters {
  int32_t width = 0;
  int32_t height = 0;
  int32_t frameDuration = 0;
  int32_t timeScale = 0;
  OSType inputFormat = 0;
  OSType codecType = 0;
};

// One side of the sound: a start checks it and takes it into the 16-bit and
// 16.16 fields of its format.
struct SoundParameters {
  int32_t channels = 0;
  int32_t rate = 0;
  int32_t sampleSize = 0;
};

struct SoundRequest {
  SoundParameters source;
  SoundParameters dest;
  OSType sourceFormat = 0;
  OSType destFormat = 0;
};
