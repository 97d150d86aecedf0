// SPDX-License-Identifier: LGPL-2.1-or-later
// Hand-built movies for the cases ffmpeg cannot make: exact time scales and
// frame counts, edit lists, timecode and disabled tracks, user data, sound
// descriptions of each version. One chunk per track, in one 'mdat' before the
// 'moov'.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quicktime/core/four_char_code.h"
#include "quicktime/file/movie_atoms.h"
#include "tests/support/test_files.h"

namespace testmovie {

struct Track {
  FourCharCode mediaType = fourcc("vide");
  TimeScale timeScale = 600;
  std::vector<TimeToSampleEntry> durations;             // the samples, as stts runs
  std::vector<CompositionOffsetEntry> compositionOffsets;  // written as 'ctts' when not empty
  uint32_t sampleSize = 1;                               // bytes of every sample in the 'mdat'
  std::vector<SampleDescriptionEntry> descriptions;
  std::optional<std::vector<EditListEntry>> edits;
  std::optional<uint64_t> mediaDuration;  // default: the samples' total
  bool enabled = true;
  Fixed width = 0;
  Fixed height = 0;
  Matrix matrix = kIdentityMatrix;
  std::vector<UserDataItem> userData;
  // false: the 'mdat' holds none of the samples' bytes, and their one chunk
  // starts at its end, as in a file whose tables claim more than it holds.
  bool storeSamples = true;
  // Non-zero: the samples lie in chunks of this many (a divisor of their
  // count), which all hold the same bytes, stored once: a long recording in
  // a small file.
  uint32_t samplesPerSharedChunk = 0;
};

struct Movie {
  TimeScale timeScale = 600;
  std::vector<Track> tracks;
  std::vector<UserDataItem> userData;
  Matrix matrix = kIdentityMatrix;
  uint64_t padding = 0;  // bytes of a 'free' atom after the 'moov'
  std::optional<MovieExtendsAtom> extends;  // fragments may follow
};

// `count` video frames of `duration` units each, of a size and a compressor name.
Track video(TimeScale timeScale, uint32_t count, uint32_t duration, uint16_t width = 160, uint16_t height = 120,
            const std::string& compressor = "Photo - JPEG");
// `count` sound samples of one unit each, described by `entry`.
Track sound(TimeScale timeScale, uint32_t count, const SampleDescriptionEntry& entry);
// A version 0 sound description.
SampleDescriptionEntry soundDescription(FourCharCode format, uint16_t channels, uint16_t sampleSize,
                                        uint32_t rate);
// Any sound description body, written from its fields.
SampleDescriptionEntry soundDescription(FourCharCode format, const SoundSampleEntry& fields);
// The fields of a stereo 44.1 kHz version 1 sound description of uncompressed
// sound, with the placeholder 16 in its sample size as ffmpeg writes it.
SoundSampleEntry version1Fields(uint32_t bytesPerPacket);
// The fields of a version 2 sound description, with the fixed placeholders
// (3 channels, 16 bits, -2, rate 1.0) where versions 0 and 1 keep their values.
SoundSampleEntry version2Fields(double rate, uint32_t channels, uint32_t bitsPerChannel);
// A timecode track of one sample covering `duration` units.
Track timecode(TimeScale timeScale, uint32_t duration);

std::vector<uint8_t> bytes(const Movie& movie);
// The movie written as a scratch file; returns its path.
inline std::string write(const std::string& name, const Movie& movie) {
  return testfiles::writeScratchFile(name, bytes(movie));
}

}  // namespace testmovie

// A track of a hand-built movie, named apart from the toolbox's Track.
using TrackLayout = testmovie::Track;
