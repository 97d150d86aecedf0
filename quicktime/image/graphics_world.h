// SPDX-License-Identifier: LGPL-2.1-or-later
// Off-screen graphics worlds over caller memory, and their pixel maps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quicktime/core/mac_types.h"
#include "quicktime/image/graphics_port.h"
#include "quicktime/image/pixel_formats.h"

struct ColorTable;
using CTabHandle = ColorTable**;
namespace qt {
class HeldPicture;
}

// The pixel map of a world, as QuickDraw lays it out.
struct PixMap {
  Ptr baseAddr = nullptr;
  int16_t rowBytes = 0;  // the top two bits are flags (0x8000: a pixel map)
  Rect bounds;
  int16_t pmVersion = 0;
  int16_t packType = 0;
  int32_t packSize = 0;
  Fixed hRes = 72 * kFixedOne;
  Fixed vRes = 72 * kFixedOne;
  int16_t pixelType = 0;  // 16: direct colour, 0: indexed
  int16_t pixelSize = 0;  // bits per pixel
  int16_t cmpCount = 0;
  int16_t cmpSize = 0;
  OSType pixelFormat = 0;
  CTabHandle pmTable = nullptr;
  int32_t pmExt = 0;
  // Not in the stored record: the full row stride, which the 14-bit field
  // cannot hold for rows over 16383 bytes, whether the pixels are locked, and
  // where a world that holds pictures by reference keeps its picture.
  long fullRowBytes = 0;
  bool locked = false;
  qt::HeldPicture* heldPicture = nullptr;
};
using PixMapPtr = PixMap*;
using PixMapHandle = PixMap**;

using GWorldFlags = uint32_t;
constexpr int16_t kPixMapRowBytesFlags = int16_t(0xC000);
constexpr int16_t kPixMapFlag = int16_t(0x8000);
constexpr int32_t kMaxWorldSide = 16384;

// Makes a world of `pixelFormat` whose pixels are the caller's `baseAddr`,
// `rowBytes` apart, over `boundsRect`; the caller keeps the memory and frees
// it after DisposeGWorld. The colour table, device and flags are accepted and
// not used: every world here is local and stays in place. paramErr for a null
// address or rectangle, an empty or inverted rectangle, a side over 16384 or
// rows too short for the width; cDepthErr for a format a world cannot hold;
// memFullErr when the world's record cannot be made.
OSErr QTNewGWorldFromPtr(GWorldPtr* offscreenGWorld, OSType pixelFormat, const Rect* boundsRect,
                         CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags, void* baseAddr,
                         long rowBytes);
// Ends a world made above; the memory behind it is the caller's. A world that
// is current gives way to the screen.
void DisposeGWorld(GWorldPtr offscreenGWorld);

// The world's pixel map; null for the screen or a null world.
PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld);
GDHandle GetGWorldDevice(GWorldPtr offscreenGWorld);
// True when the pixels are there to be used by address, which they always are
// for a world over caller memory; false for a null handle.
bool LockPixels(PixMapHandle pm);
void UnlockPixels(PixMapHandle pm);
// The pixels, with a picture held by reference drawn into them first.
Ptr GetPixBaseAddr(PixMapHandle pm);
// The row stride in bytes, without the flag bits.
long GetPixRowBytes(PixMapHandle pm);

// ---- QuickDraw on the current port.
// Fills the part of `r` inside the current port's pixels with the background
// colour, white: (Y', Cb, Cr) = (235, 128, 128) for Y'CbCr formats, all bits
// set for RGB ones, index 0 for indexed ones. Nothing for the screen.
void EraseRect(const Rect* r);

namespace qt {

// Lets a movie leave a decoded picture that covers the whole world in its
// decoder's buffers instead of drawing it into the pixels at once. The
// pixels are then up to date only through GetPixBaseAddr, which draws such a
// picture first: the owner of the memory reads it no other way.
void holdPicturesByReference(GWorldPtr world);

// While the world's picture is held by reference rather than drawn, converts
// it into the planar 4:2:0 frame of the world's size at `destination` (Y',
// then Cb and Cr of half the width and height) and returns true: the bytes
// that drawing it and converting the '2vuy' pixels give. False, with the
// picture still held, when there is none or the conversion fails.
bool convertHeldTo420(PixMapHandle pm, uint8_t* destination);

// Paints the part of `r` inside the world's pixels black, in the world's own
// format: what a movie shows where it has no picture yet.
void paintBlack(GWorldPtr world, const Rect& r);

}  // namespace qt
