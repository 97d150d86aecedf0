// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/image/picture_drawing.h"

#include <algorithm>

#include "quicktime/core/result_codes.h"
#include "quicktime/image/ycbcr_to_2vuy.h"

namespace qt {

namespace {

using codecs::PictureTarget;
using codecs::PictureView;
using codecs::PixelLayout;

// Three full 8-bit planes of `width` × `height` laid out in `memory`.
PictureTarget planarLayout(std::vector<uint8_t>& memory, int width, int height) {
  const size_t planeSize = size_t(width) * height;
  // Resizing can move the storage, so the plane pointers are taken afterwards and hold until the
  // same vector is resized again. A 640 × 480 picture takes three planes of 307200 bytes, 921600
  // in all.
  memory.resize(3 * planeSize);
  PictureTarget t;
  t.layout = PixelLayout::yuv444p;
  t.width = width;
  t.height = height;
  for (int i = 0; i < 3; ++i) {
    t.planes[i] = memory.data() + i * planeSize;
    t.strides[i] = width;
  }
  return t;
}

// Each target pixel (X, Y) takes the source pixel that the matrix's inverse
// gives: x = a·X + b·Y and y = c·X + d·Y, counted from the far side where
// the sign is negative.
void turnPlane(const uint8_t* source, ptrdiff_t sourceStride, int sourceWidth, int sourceHeight, uint8_t* target,
               ptrdiff_t targetStride, int targetWidth, int targetHeight, const PictureOrientation& o) {
  // Expects a matrix of 0 and ±1 with one nonzero entry in each row and column. With a = 0, b = 1,
  // c = -1, d = 0 and a 4 × 3 source, y0 is 2, so target pixel (0, 0) takes source pixel (0, 2),
  // and (2, 0) takes (0, 0).
  const int x0 = (o.a < 0 || o.b < 0) ? sourceWidth - 1 : 0;
  const int y0 = (o.c < 0 || o.d < 0) ? sourceHeight - 1 : 0;
  // One target column moves the source by a columns and c rows, one target row by b columns and d
  // rows. Folding both into byte steps keeps the inner loop free of cases.
  const ptrdiff_t stepX = o.a + o.c * sourceStride;
  const ptrdiff_t stepY = o.b + o.d * sourceStride;
  const uint8_t* origin = source + y0 * sourceStride + x0;
  for (int y = 0; y < targetHeight; ++y) {
    const uint8_t* in = origin + y * stepY;
    uint8_t* out = target + y * targetStride;
    for (int x = 0; x < targetWidth; ++x) out[x] = in[x * stepX];
  }
}

}  // namespace

// An aperture that reaches past the right or bottom edge is ignored whole, not clipped: left 8 and
// width 704 need a picture at least 712 wide.
PictureView shownPicture(const PictureView& picture, const std::optional<CleanAperture>& aperture) {
  if (aperture && aperture->left + aperture->width <= picture.width &&
      aperture->top + aperture->height <= picture.height)
    return codecs::cropPicture(picture, aperture->left, aperture->top, aperture->width, aperture->height);
  return picture;
}

PictureTarget worldTarget(uint8_t* base, long rowBytes, int left, int top, int width, int height) {
  PictureTarget t;
  t.layout = PixelLayout::uyvy422;
  t.width = width;
  t.height = height;
  // Two bytes per pixel: left 16 and top 2 with a stride of 1440 start at byte 2 * 1440 + 32 =
  // 2912.
  t.planes[0] = base + int64_t(top) * rowBytes + int64_t(left) * 2;
  t.strides[0] = rowBytes;
  return t;
}

// Pictures of the target's exact size in a layout FrameConverter420 takes go through it, the same
// class that draws held pictures; all others go through the scaler, which changes size and layout
// together.
OSErr PictureDrawer::toTarget(const PictureView& picture, const PictureTarget& target) {
  if (picture.width == target.width && picture.height == target.height && FrameConverter420::converts(picture))
    return unscaled_.draw(picture, target);
  return scaler_.convert(picture, target);
}

OSErr PictureDrawer::turned(const PictureView& picture, const PictureOrientation& orientation, PictureView& out) {
  // Turned at full chroma resolution, so that chroma stays on its pixels
  // whichever way the sides go.
  PictureView planar = picture;
  // Planes already at full chroma resolution and not full range are turned straight from the
  // source; anything else is first converted into planar_.
  if (picture.layout != PixelLayout::yuv444p || picture.fullRange) {
    const PictureTarget converted = planarLayout(planar_, picture.width, picture.height);
    if (const OSErr error = scaler_.convert(picture, converted); error != noErr) return error;
    planar = codecs::viewOf(converted);
  }
  const bool swap = orientation.swapsSides();
  const int width = swap ? picture.height : picture.width;
  const int height = swap ? picture.width : picture.height;
  // turned_ is separate from planar_ because the source planes may lie in planar_ and are read
  // while these are written.
  const PictureTarget turnedPlanes = planarLayout(turned_, width, height);
  for (int plane = 0; plane < 3; ++plane)
    turnPlane(planar.planes[plane], planar.strides[plane], planar.width, planar.height, turnedPlanes.planes[plane],
              turnedPlanes.strides[plane], width, height, orientation);
  // The view points into turned_, so it is good only until the next turn by this drawer.
  out = codecs::viewOf(turnedPlanes);
  return noErr;
}

OSErr PictureDrawer::draw(const PictureView& picture, const std::optional<CleanAperture>& aperture,
                          const PictureOrientation& orientation, const PictureTarget& target) {
  // An empty picture or place counts as success with nothing drawn, and keeps zero sizes away from
  // the converters.
  if (target.width <= 0 || target.height <= 0 || picture.width <= 0 || picture.height <= 0) return noErr;
  // Cropping comes before turning, since the aperture is measured on the picture as coded.
  const PictureView shown = shownPicture(picture, aperture);
  if (orientation.identity()) return toTarget(shown, target);
  PictureView turnedPicture;
  if (const OSErr error = turned(shown, orientation, turnedPicture); error != noErr) return error;
  return toTarget(turnedPicture, target);
}

}  // namespace qt
