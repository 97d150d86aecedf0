// SPDX-License-Identifier: LGPL-2.1-or-later
// The attribute records that each reader family keeps beside its reader,
// filled by the attribute query and read by the stream start.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qtplugin.h"

constexpr int32_t VideoTrackKind = 4097;
constexpr int32_t SoundTrackKind = 4098;
constexpr size_t kTrackNameSize = QTPLUGIN_CODEC_NAME_SIZE;  // a C string of at most 39 characters

// Clears a name field and copies the first `length` characters of `text` into
// it, cut to leave room for the NUL.
inline void fillNameField(char (&field)[kTrackNameSize], const char* text, size_t length) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text, std::min(length, sizeof field - 1));
}

struct QuickTimeCapabilities {
  bool present = false;
  int32_t version = 0;  // the upper 16 bits of the version value
  bool atLeast0300 = false;
  bool atLeast0209 = false;
};

struct MovieInfo {
  int32_t width = 0;
  int32_t height = 0;
  bool isVR = false;
  bool isStreamed = false;
  bool autoPlay = false;
  bool playAllFrames = false;
  bool hasTimecode = false;
  bool hasSound = false;  // an enabled track has the sound characteristic
  int32_t trackCount = 0;
};

// `trackNumber` is set for every track and `mediaName` for every track with
// media; the rest only for video and sound tracks, the video-only and
// sound-only fields only for their kind.
struct TrackInfo {
  int32_t trackNumber = 0;
  char mediaName[kTrackNameSize] = {};
  int32_t kind = 0;
  char codecName[kTrackNameSize] = {};  // the compressor's name, or the sound format's
  int32_t sampleDuration = 0;           // of the sample at media time 0
  int64_t duration = 0;                 // the media's, in its time units: 64-bit, as long recordings need
  int32_t timeScale = 0;
  int64_t frameCount = 0;  // video
  int32_t channels = 0;    // sound
  uint16_t bitsPerSample = 0;
  int32_t sampleRate = 0;  // hertz
  // Video: the media time units during which the track's edits show its
  // samples, which show from the first one's display time for as long as
  // their durations add up to, when that is not the whole media once;
  // otherwise `duration`.
  int64_t editedDuration = 0;
};

struct AttributeRecords {
  QuickTimeCapabilities capabilities;
  MovieInfo movieInfo;
  TrackInfo videoTrackInfo;
  TrackInfo audioTrackInfo;
};
