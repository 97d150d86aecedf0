// The description of a run of sound that the Sound Converter and the Sound
// Manager take.
#pragma once

#include <cstdint>

#include "quicktime/core/mac_types.h"

struct SoundComponentData {
  int32_t flags;
  OSType format;
  int16_t numChannels;
  int16_t sampleSize;  // bits
  UnsignedFixed sampleRate;
  int32_t sampleCount;  // frames in `buffer`
  uint8_t* buffer;
  int32_t reserved;
};
using SoundComponentDataPtr = SoundComponentData*;
