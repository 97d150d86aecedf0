// A decompression sequence of the Image Compression Manager: one decoder
// session for one image description. Samples go in in decode order; the
// pictures come out in display order, each under the tag of its sample, and
// wait in a short queue until they are drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "quicktime/codecs/video_decoder.h"
#include "quicktime/image/decompression_setup.h"
#include "quicktime/image/picture_drawing.h"

namespace qt {

class ImageSequence {
 public:
  // Begins a sequence for an image description record as the toolbox hands
  // it out. badImageDescription for a record too short to be one; the
  // decoder's result (noCodecErr, codecErr, memFullErr) when it cannot start.
  [[nodiscard]] static OSErr begin(const uint8_t* description, size_t size, std::unique_ptr<ImageSequence>& out);

  // Where to put the next sample's bytes; null without memory.
  uint8_t* sampleBuffer(size_t size) { return decoder_->sampleBuffer(size); }
  // Decompresses the sample put in sampleBuffer(), a sync sample or not. codecErr when it cannot be
  // decoded; the sequence goes on with the next one.
  [[nodiscard]] OSErr decompressFrame(int64_t tag, bool sync) { return decoder_->decode(tag, sync, pictures_); }
  // There are no more samples: the pictures still inside the decoder come out.
  void drain() { decoder_->drain(pictures_); }
  // Forgets the samples and pictures so far, for a new run from a sync sample.
  void restart();

  // The picture of `tag`, once decoded; the pictures shown before it are
  // dropped. Null while it has not come out.
  const codecs::DecodedFrame* picture(int64_t tag);
  // A picture shown after `tag` has come out, so `tag`'s never will.
  bool passed(int64_t tag) const;

  [[nodiscard]] OSErr draw(const codecs::DecodedFrame& picture, const PictureOrientation& orientation,
                           const codecs::PictureTarget& target);

 private:
  ImageSequence() = default;

  std::unique_ptr<codecs::VideoDecoder> decoder_;
  std::optional<CleanAperture> aperture_;
  std::deque<codecs::DecodedFrame> pictures_;
  PictureDrawer drawer_;
};

}  // namespace qt
