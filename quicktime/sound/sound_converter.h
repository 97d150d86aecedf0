// The Sound Converter: converts sound between formats.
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

constexpr OSType kSoundNotCompressed = 0x4E4F4E45;  // 'NONE'

constexpr OSErr badChannel = -205;
constexpr OSErr badFormat = -206;
constexpr OSErr siUnknownInfoType = -231;

struct SoundConverterRecord;
using SoundConverter = SoundConverterRecord*;

// Opens a converter from the host's PCM (8 bits unsigned, 16 bits signed
// little-endian, as `inputFormat` says) to the formats of
// qt::codecs::soundPacking. badFormat for formats it cannot convert,
// badChannel for 0 or more than 8 channels on either side, paramErr for null
// arguments or a rate of 0.
OSErr SoundConverterOpen(const SoundComponentData* inputFormat, const SoundComponentData* outputFormat,
                         SoundConverter* sc);
OSErr SoundConverterClose(SoundConverter sc);
// See sound_compression.h for the selectors.
OSErr SoundConverterSetInfo(SoundConverter sc, OSType selector, void* infoPtr);
OSErr SoundConverterGetInfo(SoundConverter sc, OSType selector, void* infoPtr);
OSErr SoundConverterBeginConversion(SoundConverter sc);
// Ends the conversion: what the converter still holds (the resampler's last
// frames, a last packet filled with silence) goes to `outputPtr`, at most the
// output buffer size SoundConverterGetBufferSizes gave.
OSErr SoundConverterEndConversion(SoundConverter sc, void* outputPtr, uint32_t* numFramesOut, uint32_t* numBytesOut);
