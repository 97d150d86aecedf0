// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/image/graphics_world.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "quicktime/core/result_codes.h"
#include "quicktime/image/port_record.h"

namespace {

// Wraps pixel memory that belongs to the caller in world records, and fills rectangles in it.
// QTNewGWorldFromPtr checks its arguments, enters the record in the list of live worlds and sets
// up the pixel map; DisposeGWorld takes it off the list before deleting it. The pixel map and
// device handles point into the record, so they end with it. Code that paints the pixels or hands
// out their address calls settlePixels first, so that a picture held by reference is drawn before
// it can be missed or cover newer pixels.
bool validBounds(const Rect& r) {
  const int32_t width = int32_t(r.right) - r.left;
  const int32_t height = int32_t(r.bottom) - r.top;
  return width > 0 && height > 0 && width <= kMaxWorldSide && height <= kMaxWorldSide;
}

int16_t storedRowBytes(long rowBytes) {
  // Only the low 14 bits of the stride survive next to the flag: 1440 (0x05A0) is stored as
  // 0x85A0, but 20000 (0x4E20) keeps only 0x0E20. Pixel arithmetic must therefore use
  // fullRowBytes.
  return int16_t(kPixMapFlag | (rowBytes & ~long(uint16_t(kPixMapRowBytesFlags))));
}

PixMap* pixMapOf(PixMapHandle pm) { return pm ? *pm : nullptr; }

// Four bytes of white or black: a pixel pair for 4:2:2 formats.
void colourPattern(OSType format, bool white, uint8_t pattern[4]) {
  const uint8_t luma = white ? 235 : 16;
  const uint8_t pair2vuy[4] = {128, luma, 128, luma};
  const uint8_t pairYuvs[4] = {luma, 128, luma, 128};
  if (format == k2vuyPixelFormat)
    std::memcpy(pattern, pair2vuy, 4);
  else if (format == kYUVSPixelFormat)
    std::memcpy(pattern, pairYuvs, 4);
  else if (qt::pixelFormatBits(format) <= 8)  // white is index 0 of every Macintosh colour table, black the last
    std::memset(pattern, white ? 0 : 0xFF, 4);
  else
    std::memset(pattern, white ? 0xFF : 0, 4);
}

// Fills the part of `r` inside the pixel map; sub-byte formats fill the whole
// bytes the columns touch, 4:2:2 formats whole pixel pairs.
void fillRect(PixMap& pm, const Rect& r, bool white) {
  // A held picture left undrawn here would be drawn over the fill at the next settlePixels.
  qt::settlePixels(pm);
  const int32_t top = std::max(r.top, pm.bounds.top), bottom = std::min(r.bottom, pm.bounds.bottom);
  const int32_t left = std::max(r.left, pm.bounds.left), right = std::min(r.right, pm.bounds.right);
  if (top >= bottom || left >= right) return;
  uint8_t pattern[4];
  colourPattern(pm.pixelFormat, white, pattern);
  // The division rounds down to a whole pair: column 3 gives 3 / 2 = 1 and byte 4, where the pair
  // of pixels 2 and 3 starts. For one bit per pixel, column 10 falls in byte 1.
  const int64_t firstByte = qt::isPackedYCbCr422(pm.pixelFormat)
                                ? int64_t((left - pm.bounds.left) / 2) * 4
                                : int64_t(left - pm.bounds.left) * pm.pixelSize / 8;
  // The stride caps the end, so that rounding up to whole bytes or pairs cannot run into the next
  // row.
  const int64_t endByte =
      std::min<int64_t>(qt::minimumRowBytes(pm.pixelFormat, right - pm.bounds.left), pm.fullRowBytes);
  if (endByte <= firstByte) return;
  // The first row is filled byte by byte, the others are copies of it.
  const auto rowAt = [&](int32_t y) {
    return reinterpret_cast<uint8_t*>(pm.baseAddr) + int64_t(y - pm.bounds.top) * pm.fullRowBytes + firstByte;
  };
  const size_t bytes = size_t(endByte - firstByte);
  uint8_t* first = rowAt(top);
  // The pattern starts afresh at firstByte. In 4:2:2 formats that is a multiple of 4, so luma and
  // chroma land in their own places; in the others all four bytes are equal.
  for (size_t i = 0; i < bytes; ++i) first[i] = pattern[i % 4];
  for (int32_t y = top + 1; y < bottom; ++y) std::memcpy(rowAt(y), first, bytes);
}

}  // namespace

OSErr QTNewGWorldFromPtr(GWorldPtr* offscreenGWorld, OSType pixelFormat, const Rect* boundsRect,
                         CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags, void* baseAddr,
                         long rowBytes) {
  (void)cTable;
  (void)aGDevice;
  (void)flags;
  // Once the result pointer is known to be usable it is cleared, so every later failure leaves the
  // caller with null.
  if (offscreenGWorld == nullptr) return paramErr;
  *offscreenGWorld = nullptr;
  if (boundsRect == nullptr || baseAddr == nullptr || !validBounds(*boundsRect)) return paramErr;
  if (qt::pixelFormatBits(pixelFormat) == 0) return cDepthErr;
  const int64_t width = int64_t(boundsRect->right) - boundsRect->left;
  if (rowBytes < qt::minimumRowBytes(pixelFormat, width)) return paramErr;

  GrafPortRecord* world = new (std::nothrow) GrafPortRecord;
  if (world == nullptr) return memFullErr;
  // SetGWorld and MacSetPort accept only the screen and listed worlds; a world missing from the
  // list could never become current.
  if (!qt::rememberPort(world)) {
    delete world;
    return memFullErr;
  }
  world->offscreen = true;
  PixMap& pm = world->pixMap;
  pm.baseAddr = static_cast<Ptr>(baseAddr);
  pm.rowBytes = storedRowBytes(rowBytes);
  pm.fullRowBytes = rowBytes;
  pm.bounds = *boundsRect;
  pm.pixelSize = int16_t(qt::pixelFormatBits(pixelFormat));
  pm.pixelType = pm.pixelSize > 8 ? 16 : 0;
  pm.pixelFormat = pixelFormat;
  world->device.gdPMap = &world->pixMapMaster;
  *offscreenGWorld = world;
  return noErr;
}

void DisposeGWorld(GWorldPtr offscreenGWorld) {
  // The screen's record is a static object and must not reach delete.
  if (offscreenGWorld == nullptr || !offscreenGWorld->offscreen) return;
  // This must come before delete: if the world is current, the screen takes over while the record
  // still exists.
  qt::forgetPort(offscreenGWorld);
  delete offscreenGWorld;
}

PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld) {
  if (offscreenGWorld == nullptr || !offscreenGWorld->offscreen) return nullptr;
  return &offscreenGWorld->pixMapMaster;
}

GDHandle GetGWorldDevice(GWorldPtr offscreenGWorld) {
  if (offscreenGWorld == nullptr) return nullptr;
  if (!offscreenGWorld->offscreen) return mainDevice();
  return &offscreenGWorld->deviceMaster;
}

bool LockPixels(PixMapHandle pm) {
  PixMap* map = pixMapOf(pm);
  if (map == nullptr) return false;
  map->locked = true;
  return true;
}

void UnlockPixels(PixMapHandle pm) {
  if (PixMap* map = pixMapOf(pm)) map->locked = false;
}

Ptr GetPixBaseAddr(PixMapHandle pm) {
  PixMap* map = pixMapOf(pm);
  if (!map) return nullptr;
  qt::settlePixels(*map);
  return map->baseAddr;
}

long GetPixRowBytes(PixMapHandle pm) {
  PixMap* map = pixMapOf(pm);
  return map ? map->fullRowBytes : 0;
}

void EraseRect(const Rect* r) {
  CGrafPtr port = nullptr;
  GetPort(&port);
  // The current port is never null, since setting a null port selects the screen, so only the
  // rectangle needs a check.
  if (r && port->offscreen) fillRect(port->pixMap, *r, true);
}

namespace qt {

void holdPicturesByReference(GWorldPtr world) {
  // Points the map at the holder inside the same record. While the pointer is null, pictures are
  // drawn at once and settlePixels has nothing to do.
  if (world && world->offscreen) world->pixMap.heldPicture = &world->held;
}

void paintBlack(GWorldPtr world, const Rect& r) {
  if (world && world->offscreen) fillRect(world->pixMap, r, false);
}

}  // namespace qt
