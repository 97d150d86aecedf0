// SPDX-License-Identifier: LGPL-2.1-or-later
// The pixel formats an off-screen world can hold, and their sizes.
#pragma once

#include <cstdint>

#include "quicktime/core/mac_types.h"

constexpr OSType k1MonochromePixelFormat = 0x00000001;
constexpr OSType k2IndexedPixelFormat = 0x00000002;
constexpr OSType k4IndexedPixelFormat = 0x00000004;
constexpr OSType k8IndexedPixelFormat = 0x00000008;
constexpr OSType k16BE555PixelFormat = 0x00000010;
constexpr OSType k24RGBPixelFormat = 0x00000018;
constexpr OSType k32ARGBPixelFormat = 0x00000020;
constexpr OSType k16LE555PixelFormat = 0x4C353535;   // 'L555'
constexpr OSType k16BE565PixelFormat = 0x42353635;   // 'B565'
constexpr OSType k16LE565PixelFormat = 0x4C353635;   // 'L565'
constexpr OSType k24BGRPixelFormat = 0x32344247;     // '24BG'
constexpr OSType k32BGRAPixelFormat = 0x42475241;    // 'BGRA'
constexpr OSType k32RGBAPixelFormat = 0x52474241;    // 'RGBA'
constexpr OSType k2vuyPixelFormat = 0x32767579;      // '2vuy': Cb Y'0 Cr Y'1
constexpr OSType kYUVSPixelFormat = 0x79757673;      // 'yuvs': Y'0 Cb Y'1 Cr
constexpr OSType k422YpCbCr8PixelFormat = k2vuyPixelFormat;

namespace qt {

// Bits per pixel of a packed pixel format; 0 for a format a world cannot hold.
int pixelFormatBits(OSType pixelFormat);
// Whether the format stores Y'CbCr 4:2:2 pixel pairs.
bool isPackedYCbCr422(OSType pixelFormat);
// The fewest bytes that one row of `width` pixels takes: for 4:2:2 formats,
// an odd last pixel keeps only its first two bytes.
int64_t minimumRowBytes(OSType pixelFormat, int64_t width);

}  // namespace qt
