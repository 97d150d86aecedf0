// Questions about the installed QuickTime and an open movie, the frame count
// of a track, the format of a sound track, and string conversions.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "quicktime/memory/memory_manager.h"
#include "quicktime/movies/movies.h"

// A sound track's format, from its first sample description.
struct TrackSoundFormat {
  int32_t channels = 0;
  UnsignedFixed sampleRate = 0;  // 16.16; 0 for rates of 65536 Hz and more, which it cannot hold
  FourCharCode format = 0;       // 'NONE' for uncompressed sound, else the compression format
  int16_t compressionId = 0;     // -2: variable bit rate
  int16_t sampleSize = 0;        // bits
  uint32_t sampleRateHz = 0;     // the rate in whole hertz, also beyond 16 bits
};

// Each asks Gestalt afresh. The version value is QuickTime's own, 0 when
// nothing answers; the thresholds compare its upper 16 bits.
bool quickTimeInstalled();
uint32_t quickTimeVersion();
bool quickTimeAtLeast0209();
bool quickTimeAtLeast0300();
bool versionAtLeast(uint32_t version, uint16_t minimum);

// The movie's 'ctyp' user data item as a FourCC; '????' without one or without a movie.
FourCharCode movieControllerType(Movie movie);
// The controller is QuickTime VR's: 'qtvr', 'STpn' or 'stna'.
bool movieIsVR(Movie movie);
bool movieIsStreamed(Movie movie);  // an enabled 'strm' track
// The one-byte 'play' and 'AllF' items; 0 without them or without a movie.
uint8_t moviePlayFlag(Movie movie);
uint8_t movieAllFramesFlag(Movie movie);
bool movieHasTimecodeTrack(Movie movie);  // a 'tmcd' track, enabled or not
bool movieHasSound(Movie movie);          // an enabled track with the sound characteristic

// Strings from the C heap; null when it has no memory left.
struct FreeDeleter {
  void operator()(void* block) const { std::free(block); }
};
using CString = std::unique_ptr<char, FreeDeleter>;
using LengthPrefixedString = std::unique_ptr<unsigned char, FreeDeleter>;
// The first 255 characters at most of `text`, length-prefixed.
LengthPrefixedString copyToLengthPrefixed(const char* text);
CString copyToCString(const unsigned char* text);

// The number of samples the track shows: the interesting times that stepping
// through it finds, counted without a search per sample (the count of a
// replaying edit list may pass 2^31); -1 for a null track.
int64_t trackFrameCount(Track track);

// Reads the first sample description of a sound media into `format`. A copy
// of its 'wave' extension, when it has one, goes to `params`, which is left as
// it is otherwise. Returns the description fetch's error (filling nothing) or
// the copy's MemError. Version 2 descriptions give their own channel count,
// sample size and rate, not the placeholders in the version 0 fields. Version 1
// descriptions of 'in24', 'in32', 'fl32' and 'fl64' give their sample size in
// bytesPerPacket (3, 4, 4 and 8 bytes of one channel's sample) when it holds
// that value; the version 0 field may hold the placeholder 16.
OSErr readSoundDescription(Media media, qt::UniquePtr& params, TrackSoundFormat& format);
