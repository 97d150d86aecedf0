// SPDX-License-Identifier: LGPL-2.1-or-later
// What a graphics port holds inside this platform: the screen port has no
// pixels of its own, an off-screen world has a pixel map over caller memory
// and a device of its own.
#pragma once

#include "quicktime/image/graphics_port.h"
#include "quicktime/image/graphics_world.h"
#include "quicktime/image/held_picture.h"

struct GDeviceRecord {
  PixMapHandle gdPMap = nullptr;
};

struct GrafPortRecord {
  GrafPortRecord() = default;
  GrafPortRecord(const GrafPortRecord&) = delete;
  GrafPortRecord& operator=(const GrafPortRecord&) = delete;

  bool offscreen = false;
  PixMap pixMap;
  PixMap* pixMapMaster = &pixMap;  // what the pixel map handle points to
  GDeviceRecord device;
  GDeviceRecord* deviceMaster = &device;
  qt::HeldPicture held;  // in use once holdPicturesByReference() points the pixel map at it
};

namespace qt {

// Called when a world is made: only the worlds that exist can become current.
// False when there is no memory to record it.
bool rememberPort(CGrafPtr port);
// Called when a world goes away: if it is current, the screen becomes current.
void forgetPort(CGrafPtr port);

}  // namespace qt
