// SPDX-License-Identifier: LGPL-2.1-or-later
// The format of a sound track, read from its first sample description.
#pragma once

#include <cstdint>

#include "quicktime/memory/memory_manager.h"
#include "quicktime/movies/movies.h"
#include "quicktime/sound/sound_converter.h"

// A sound track's format, from its first sample description.
struct TrackSoundFormat {
  int32_t channels = 0;
  UnsignedFixed sampleRate = 0;  // 16.16; 0 for rates of 65536 Hz and more, which it cannot hold
  FourCharCode format = 0;       // 'NONE' for uncompressed sound, else the compression format
  int16_t compressionId = 0;     // -2: variable bit rate
  int16_t sampleSize = 0;        // bits
  uint32_t sampleRateHz = 0;     // the rate in whole hertz, also beyond 16 bits
  uint32_t formatFlags = 0;      // 'lpcm': the version 2 description's layout flags
  bool decodable = true;         // false: no decoder reads the format, which is reported but not played
};

// Reads the first sample description of a sound media into `format`. A copy
// of its 'wave' extension, when it has one, goes to `params`, which is left as
// it is otherwise. Returns the description fetch's error (filling nothing) or
// the copy's MemError. Version 2 descriptions give their own channel count,
// sample size and rate, not the placeholders in the version 0 fields. Version 1
// descriptions of 'in24', 'in32', 'fl32' and 'fl64' give their sample size in
// bytesPerPacket (3, 4, 4 and 8 bytes of one channel's sample) when it holds
// that value; the version 0 field may hold the placeholder 16.
//
// A rate that a version 0 or 1 description holds as the media's time scale
// modulo 65536 (96000 Hz as 30464) is the time scale.
//
// Without a 'wave' extension, the description's other extension atoms (where
// MPEG-4 files keep 'esds' or 'alac') are the parameters. The channels and
// rate are those of the decoded sound, as the codec's configuration or its
// first packet gives them, where they differ from the description's
// placeholders (AMR's 2 channels, an 'esds' that disagrees with its
// description, HE-AAC's doubled rate); compressed sound of no stated sample
// size comes at 16 bits, as do the compressed formats of version 2
// descriptions, whose bits per channel are those of a coded sample. badFormat for sound that the converter knows but
// that cannot be decoded, or that has no channels or rate.
OSErr readSoundDescription(Media media, qt::UniquePtr& params, TrackSoundFormat& format);

// The converter's description of a track's sound in `format` ('NONE' for its
// output): flags (the 'lpcm' layout), channels, sample size and rate.
SoundComponentData soundComponentData(const TrackSoundFormat& sound, OSType format);
