// SPDX-License-Identifier: LGPL-2.1-or-later
// A movie's sound decoded through a MovieReader's sound stream, as the
// scheduler drives it, for tests to compare with FFmpeg.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reader/attribute_records.h"

struct DecodedSound {
  bool opened = false;
  TrackInfo track;        // the last sound track, as the attribute query reports it
  int32_t startResult = -1;
  int32_t endResult = 0;  // what the last request returned
  std::vector<uint8_t> pcm;
  std::vector<int32_t> blockSizes;
  std::vector<uint64_t> blockFirstFrames;  // on the movie's timeline

  int bytesPerSample() const { return track.bitsPerSample == 8 ? 2 : track.bitsPerSample / 8; }
  size_t frames() const { return pcm.size() / (size_t(bytesPerSample()) * size_t(track.channels)); }
};

// At most `maxRequests` requests, so that a stream that never ends cannot hang a test.
DecodedSound decodeSound(const std::string& path, size_t maxRequests = 100000);

// ffmpeg's decode of the movie's first sound stream as 16-bit samples, each
// frame at its time: silence where the times leave a gap, from 0 on.
std::vector<uint8_t> ffmpegPresentedSound(const std::string& path);
