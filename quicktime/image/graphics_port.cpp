#include "quicktime/image/graphics_port.h"

#include "quicktime/image/port_record.h"

namespace {

GrafPortRecord screen;
GDeviceRecord mainScreenDevice;
GDeviceRecord* mainScreenDeviceHandle = &mainScreenDevice;

CGrafPtr currentPort = &screen;
GDHandle currentDevice = &mainScreenDeviceHandle;

}  // namespace

CGrafPtr screenPort() { return &screen; }
GDHandle mainDevice() { return &mainScreenDeviceHandle; }

void GetPort(GrafPtr* port) {
  if (port) *port = currentPort;
}

void MacSetPort(GrafPtr port) { currentPort = port ? port : &screen; }

void GetGWorld(CGrafPtr* port, GDHandle* device) {
  if (port) *port = currentPort;
  if (device) *device = currentDevice;
}

void SetGWorld(CGrafPtr port, GDHandle device) {
  currentPort = port ? port : &screen;
  if (currentPort->offscreen)
    currentDevice = &currentPort->deviceMaster;
  else
    currentDevice = device ? device : &mainScreenDeviceHandle;
}

namespace qt {

// A world that is disposed of while current leaves the screen current, so
// that no later call draws into freed memory.
void forgetPort(CGrafPtr port) {
  if (currentPort != port) return;
  currentPort = &screen;
  currentDevice = &mainScreenDeviceHandle;
}

}  // namespace qt
