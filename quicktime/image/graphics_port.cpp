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
// Never destroyed: the library's static readers and writer end their streams
// when the library unloads, which may come after this file's objects are gone.
std::vector<CGrafPtr>& liveWorlds() {
  static auto* worlds = new std::vector<CGrafPtr>;
  return *worlds;
}

CGrafPtr usable(CGrafPtr port) {
  if (port == nullptr) return &screen;
  if (port == &screen || std::find(liveWorlds().begin(), liveWorlds().end(), port) != liveWorlds().end()) return port;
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
    liveWorlds().push_back(port);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// A world that is disposed of while current leaves the screen current, so
// that no later call draws into freed memory.
void forgetPort(CGrafPtr port) {
  std::vector<CGrafPtr>& worlds = liveWorlds();
  worlds.erase(std::remove(worlds.begin(), worlds.end(), port), worlds.end());
  if (currentPort != port) return;
  currentPort = &screen;
  currentDevice = &mainScreenDeviceHandle;
}

}  // namespace qt
