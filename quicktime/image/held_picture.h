// SPDX-License-Identifier: LGPL-2.1-or-later
// A world's picture held by reference: a decoded picture that covers the
// whole world at its size can stay in the decoder's buffers instead of being
// drawn into the '2vuy' pixels at once. The pixels are drawn from it only
// when something reads or changes them, and a reader that wants planar 4:2:0
// has it converted straight into its frame, with the bytes that drawing it
// and converting the pixels would give.
#pragma once

#include "quicktime/codecs/decoded_picture.h"
#include "quicktime/codecs/video_decoder.h"
#include "quicktime/image/frame_converter_420.h"

struct PixMap;

namespace qt {

class HeldPicture {
 public:
  // Whether `picture`, drawn upright and unscaled over a whole world of
  // `width` × `height`, can be held instead.
  static bool fits(const codecs::PictureView& picture, int width, int height);
  // Holds `frame`, of which `shown` is the part that covers the world.
  void hold(codecs::DecodedFrame frame, const codecs::PictureView& shown);
  bool holding() const { return bool(frame_); }
  const codecs::PictureView& shown() const { return shown_; }
  void release() { frame_ = codecs::DecodedFrame(); }
  FrameConverter420& converter() { return converter_; }

 private:
  codecs::DecodedFrame frame_;
  codecs::PictureView shown_;
  FrameConverter420 converter_;
};

// Draws the picture that the pixel map's world holds, if any, into its
// pixels and lets it go: called before anything reads or changes them.
void settlePixels(PixMap& map);

}  // namespace qt
