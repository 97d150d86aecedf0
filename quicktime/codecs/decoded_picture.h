// SPDX-License-Identifier: LGPL-2.1-or-later
// A decoded picture as the layers above the codecs see it: planes and their
// layout, without FFmpeg's types.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qt::codecs {

// The layouts that the picture buffers convert with their own loops; every
// other decoder output is `other` and goes through the scaler.
enum class PixelLayout {
  yuv420p,    // 8-bit planar, chroma halved both ways
  yuv422p,    // 8-bit planar, chroma halved across
  yuv444p,    // 8-bit planar, full chroma
  yuv422p10,  // 10-bit planar in 16-bit little-endian words, chroma halved across
  yuv444p10,  // 10-bit planar in 16-bit little-endian words, full chroma (a fourth, alpha plane is passed over)
  yuv444p12,  // the same with 12 bits
  uyvy422,    // 8-bit packed Cb Y'0 Cr Y'1, the '2vuy' order
  yuyv422,    // 8-bit packed Y'0 Cb Y'1 Cr
  other,
};

// The RGB layouts that the picture buffers convert with loops of their own:
// packed 5-6-5 and 5-5-5 words (the top bit of the latter unused) of either
// byte order; bytes in the order named, three or four a pixel (the fourth,
// alpha or unused, passed over); planar G, B, R of 10 or 12 bits in
// little-endian words; bytes that index a palette of 256 0xAARRGGBB words
// (the second plane).
enum class RgbLayout {
  none,
  rgb555le,
  rgb555be,
  rgb565le,
  rgb565be,
  rgb24,
  bgr24,
  argb,
  rgba,
  abgr,
  bgra,
  gbrp10,
  gbrp12,
  pal8,
};

constexpr int kMaxPlanes = 4;

struct PictureView {
  PixelLayout layout = PixelLayout::other;
  int pixelFormat = -1;  // the decoder's own format number, for the scaler
  int width = 0;
  int height = 0;
  const uint8_t* planes[kMaxPlanes] = {};
  ptrdiff_t strides[kMaxPlanes] = {};
  bool fullRange = false;  // JPEG range: Y' and chroma over 0..255
};

// Where a conversion writes: 8-bit planes (4:2:0 or 4:4:4) or one packed '2vuy' plane.
struct PictureTarget {
  PixelLayout layout = PixelLayout::uyvy422;
  int width = 0;
  int height = 0;
  uint8_t* planes[3] = {};
  ptrdiff_t strides[3] = {};
};

// The decoder's format number of a layout; -1 for `other`.
int pixelFormatOf(PixelLayout layout);

// What a conversion wrote into `target`, as a picture to read.
inline PictureView viewOf(const PictureTarget& target) {
  PictureView view;
  view.layout = target.layout;
  view.pixelFormat = pixelFormatOf(target.layout);
  view.width = target.width;
  view.height = target.height;
  for (int i = 0; i < 3; ++i) {
    view.planes[i] = target.planes[i];
    view.strides[i] = target.strides[i];
  }
  return view;
}
// The layout of a decoder's format number, and whether the format is JPEG range.
PixelLayout layoutOf(int pixelFormat);
bool isJpegRangeFormat(int pixelFormat);
// The RGB layout of a decoder's format number; none for the others.
RgbLayout rgbLayoutOf(int pixelFormat);

// The part of `picture` from column `left`, row `top`, `width` × `height`
// pixels; for subsampled chroma the window starts at the chroma sample that
// covers (left, top). The window must lie inside the picture.
PictureView cropPicture(const PictureView& picture, int left, int top, int width, int height);

}  // namespace qt::codecs
