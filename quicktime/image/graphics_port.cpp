// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/image/graphics_port.h"

#include <algorithm>
#include <new>
#include <vector>

#include "quicktime/image/port_record.h"

namespace {

GrafPortRecord screen;
GDeviceRecord mainScreenDevice;
GDeviceRecord* mainScreenDeviceHandle = &mainScreenDevice;

CGrafPtr currentPort = &screen;
GDHandle currentDevice = &mainScreenDeviceHandle;

// The off-screen worlds that exist now. A port saved by one caller may be
// disposed of by another before the first restores it (two readers that stop
// in the order they started): such a port is never made current again.
std::vector<CGrafPtr> liveWorlds;

CGrafPtr usable(CGrafPtr port) {
  if (port == nullptr) return &screen;
  if (port == &screen || std::find(liveWorlds.begin(), liveWorlds.end(), port) != liveWorlds.end()) return port;
  return &screen;
}

}  // namespace

CGrafPtr screenPort() { return &screen; }
GDHandle mainDevice() { return &mainScreenDeviceHandle; }

void GetPort(GrafPtr* port) {
  if (port) *port = currentPort;
}

void MacSetPort(GrafPtr port) { currentPort = usable(port); }

void GetGWorld(CGrafPtr* port, GDHandle* device) {
  if (port) *port = currentPort;
  if (device) *device = currentDevice;
}

void SetGWorld(CGrafPtr port, GDHandle device) {
  currentPort = usable(port);
  // The device saved with a disposed world went with it.
  const bool replaced = port != nullptr && currentPort != port;
  if (currentPort->offscreen)
    currentDevice = &currentPort->deviceMaster;
  else
    currentDevice = device && !replaced ? device : &mainScreenDeviceHandle;
}

namespace qt {

bool rememberPort(CGrafPtr port) {
  try {
    liveWorlds.push_back(port);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// A world that is disposed of while current leaves the screen current, so
// that no later call draws into freed memory.
void forgetPort(CGrafPtr port) {
  liveWorlds.erase(std::remove(liveWorlds.begin(), liveWorlds.end(), port), liveWorlds.end());
  if (currentPort != port) return;
  currentPort = &screen;
  currentDevice = &mainScreenDeviceHandle;
}

}  // namespace qt
