/*
 * Draws a held picture into its world's pixels on demand, or lends out its planes undrawn while it
 * is still held.
 */
#include "quicktime/image/held_picture.h"

#include "quicktime/image/graphics_world.h"
#include "quicktime/image/picture_drawing.h"
#include "quicktime/image/ycbcr_to_2vuy.h"

namespace qt {

bool HeldPicture::fits(const codecs::PictureView& picture, int width, int height) {
  // settlePixels draws at the picture's own size from the top left corner, so any other size would
  // miss pixels or overrun them.
  return picture.layout == codecs::PixelLayout::yuv420p && !picture.fullRange && picture.width == width &&
         picture.height == height;
}

void HeldPicture::hold(codecs::DecodedFrame frame, const codecs::PictureView& shown) {
  frame_ = std::move(frame);
  shown_ = shown;
}

void settlePixels(PixMap& map) {
  HeldPicture* held = map.heldPicture;
  if (!held || !held->holding()) return;
  const codecs::PictureView& shown = held->shown();
  convertTo2vuy(shown, worldTarget(reinterpret_cast<uint8_t*>(map.baseAddr), map.fullRowBytes, 0, 0, shown.width,
                                   shown.height));
  // Released only after the conversion, which reads the frame's planes. Later calls then return
  // early and leave newer pixels alone.
  held->release();
}

bool heldPlanes420(PixMapHandle pm, Planes420& out) {
  const HeldPicture* held = pm && *pm ? (*pm)->heldPicture : nullptr;
  if (!held || !held->holding()) return false;
  for (int i = 0; i < 3; ++i) {
    out.planes[i] = held->shown().planes[i];
    out.strides[i] = held->shown().strides[i];
  }
  return true;
}

}  // namespace qt
