// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/image/held_picture.h"

#include "quicktime/core/result_codes.h"
#include "quicktime/image/graphics_world.h"
#include "quicktime/image/picture_drawing.h"

namespace qt {

// Lets a world show a decoded picture that is not yet in its pixels. hold stores the frame and the
// view of its visible part; settlePixels draws that view and lets the frame go, while
// convertHeldTo420 converts it for a reader and keeps it held.
bool HeldPicture::fits(const codecs::PictureView& picture, int width, int height) {
  return FrameConverter420::converts(picture) && picture.width == width && picture.height == height;
}

void HeldPicture::hold(codecs::DecodedFrame frame, const codecs::PictureView& shown) {
  frame_ = std::move(frame);
  shown_ = shown;
}

void settlePixels(PixMap& map) {
  HeldPicture* held = map.heldPicture;
  if (!held || !held->holding()) return;
  const codecs::PictureView& shown = held->shown();
  // A picture that cannot be drawn leaves the pixels as they were, as drawing it at once would have.
  (void)held->converter().draw(shown, worldTarget(reinterpret_cast<uint8_t*>(map.baseAddr), map.fullRowBytes, 0, 0,
                                                  shown.width, shown.height));
  // Released only after drawing, because the view reads the frame's buffers; from here on the
  // pixels are current and further calls return early.
  held->release();
}

bool convertHeldTo420(PixMapHandle pm, uint8_t* destination) {
  HeldPicture* held = pm && *pm ? (*pm)->heldPicture : nullptr;
  if (!held || !held->holding()) return false;
  const codecs::PictureView& shown = held->shown();
  return held->converter().convert(shown, hostFrame420(destination, shown.width, shown.height)) == noErr;
}

}  // namespace qt
