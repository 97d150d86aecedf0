// SPDX-License-Identifier: LGPL-2.1-or-later
// What a video track draws at a movie time: the sample on show there,
// decoded by its track's one decompression sequence, fed in decode order from
// the last sync sample whenever the movie jumps.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "quicktime/image/graphics_world.h"
#include "quicktime/image/image_sequence.h"

struct TrackRecord;
struct MediaRecord;
struct SampleLocation;

class TrackDrawing {
 public:
  // Draws what `track` shows at `movieTime` into `world`, whose pixels show
  // the movie box `box`. Nothing is drawn in an empty edit; a sample that
  // cannot be read or decoded leaves the picture before it, black before the
  // first. Returns the reason a picture was not drawn.
  [[nodiscard]] OSErr draw(TrackRecord& track, int64_t movieTime, GWorldPtr world, const Rect& box);

 private:
  [[nodiscard]] OSErr ensureSequence(MediaRecord& media, uint32_t descriptionIndex);
  // Whether the picture of `sample`, shown from `tag`, is at hand: in the
  // queue, or once the decoder is fed on; false when the sample gives none.
  bool decodeUpTo(MediaRecord& media, uint32_t sample, int64_t tag, OSErr& error);
  void restartAt(uint32_t sample);
  // Reads a sample's bytes from the file into `destination`.
  [[nodiscard]] static OSErr readSample(const MediaRecord& media, const SampleLocation& location,
                                        uint8_t* destination);
  // Reads sample `sample` from the file and decompresses it.
  [[nodiscard]] OSErr feed(MediaRecord& media, uint32_t sample);

  std::unique_ptr<qt::ImageSequence> sequence_;
  uint32_t descriptionIndex_ = 0;
  bool running_ = false;      // samples have gone in since the last restart
  bool drained_ = false;      // and all of them, to the last
  uint32_t runStart_ = 0;     // the sync sample the run started from
  uint32_t nextSample_ = 0;   // the next sample to feed, in decode order
  int64_t lastTag_ = std::numeric_limits<int64_t>::min();  // the picture drawn last
  bool drewPicture_ = false;
};
