// SPDX-License-Identifier: LGPL-2.1-or-later
// A decompression sequence of the Image Compression Manager: one decoder
// session for one image description. Samples go in in decode order; the
// pictures come out in display order, each under the tag of its sample, and
// wait in a short queue until they are drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "quicktime/image/graphics_world.h"
#include "quicktime/image/picture_orientation.h"

namespace qt {

class ImageSequence {
 public:
  // Begins a sequence for an image description record as the toolbox hands
  // it out. badImageDescription for a record too short to be one; the
  // decoder's result (noCodecErr, codecErr, memFullErr) when it cannot start.
  [[nodiscard]] static OSErr begin(const uint8_t* description, size_t size, std::unique_ptr<ImageSequence>& out);
  ~ImageSequence();
  ImageSequence(const ImageSequence&) = delete;
  ImageSequence& operator=(const ImageSequence&) = delete;

  // Where to put the next sample's bytes; null without memory.
  uint8_t* sampleBuffer(size_t size);
  // Decompresses the sample put in sampleBuffer(), a sync sample or not.
  // codecErr when it cannot be decoded; the sequence goes on with the next one.
  [[nodiscard]] OSErr decompressFrame(int64_t tag, bool sync);
  // There are no more samples: the pictures still inside the decoder come out.
  void drain();
  // Forgets the samples and pictures so far, for a new run from a sync sample.
  void restart();

  // Whether the picture of `tag` has come out; the pictures shown before it are dropped.
  bool hasPicture(int64_t tag);
  // A picture shown after `tag` has come out, so `tag`'s never will.
  bool passed(int64_t tag) const;

  // Where the world's pixels can take this sequence's samples as they are
  // stored: '2vuy' samples of whole rows of the world, shown upright and
  // uncropped. Null otherwise; the samples then go through the decoder.
  uint8_t* straightCopyTarget(const PictureOrientation& orientation, GWorldPtr world, const Rect& place,
                              size_t sampleSize) const;

  // Draws the picture of `tag` (see hasPicture) into `place` of the '2vuy'
  // `world`: the part that a place of its size shows (see shownAperture),
  // turned, scaled to the place.
  [[nodiscard]] OSErr drawPicture(int64_t tag, const PictureOrientation& orientation, GWorldPtr world,
                                  const Rect& place);

 private:
  struct State;
  explicit ImageSequence(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace qt
