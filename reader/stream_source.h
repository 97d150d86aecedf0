// SPDX-License-Identifier: LGPL-2.1-or-later
// What a decode pass draws its units from: a reader's two streams, or any
// stand-in with the same answers.
#pragma once

#include <cstdint>

// A sound request whose source gives nothing this many times has reached the
// end of what it can give. Each attempt of a reader's sound stream reads on
// through the media, so a stream that can still deliver does so long before.
constexpr int kSoundAttempts = 64;

// Where a sound block lies on the movie's timeline, in frames of the decoded
// sound, and the rate of those frames.
struct SoundBlockTiming {
  uint64_t firstFrame = 0;
  uint64_t frames = 0;
  uint32_t rate = 0;
};

class StreamSource {
 public:
  virtual ~StreamSource() = default;
  // Video step `k` into `destination`: 0 with the frame's size, start and
  // duration (microseconds on the movie's timeline); 1 at the end; -1 when
  // nothing came.
  virtual int32_t nextVideoFrame(int32_t k, uint8_t* destination, int32_t& size, int64_t& start,
                                 int64_t& duration) = 0;
  // The next sound block into `destination`: 0 with its size and place; 1 at
  // the end; -1 when nothing came.
  virtual int32_t nextAudioBlock(uint8_t* destination, int32_t& size, SoundBlockTiming& block) = 0;
};
