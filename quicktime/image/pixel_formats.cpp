// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/image/pixel_formats.h"

namespace qt {

// Maps pixel format codes to bits per pixel, on which the row size rests. The indexed formats'
// codes equal their depths, so the code itself is returned. A code not listed gives 0, and so a
// row size of 0.
int pixelFormatBits(OSType pixelFormat) {
  switch (pixelFormat) {
    case k1MonochromePixelFormat:
    case k2IndexedPixelFormat:
    case k4IndexedPixelFormat:
    case k8IndexedPixelFormat:
      return int(pixelFormat);
    case k16BE555PixelFormat:
    case k16LE555PixelFormat:
    case k16BE565PixelFormat:
    case k16LE565PixelFormat:
    case k2vuyPixelFormat:
    case kYUVSPixelFormat:
      return 16;
    case k24RGBPixelFormat:
    case k24BGRPixelFormat:
      return 24;
    case k32ARGBPixelFormat:
    case k32BGRAPixelFormat:
    case k32RGBAPixelFormat:
      return 32;
    default:
      return 0;
  }
}

bool isPackedYCbCr422(OSType pixelFormat) {
  return pixelFormat == k2vuyPixelFormat || pixelFormat == kYUVSPixelFormat;
}

// Rounds a part byte up: 10 pixels of 1 bit give 17 / 8 = 2 bytes.
int64_t minimumRowBytes(OSType pixelFormat, int64_t width) {
  return (width * pixelFormatBits(pixelFormat) + 7) / 8;
}

}  // namespace qt
