#include "quicktime/image/graphics_port.h"

struct GrafPortRecord {};
struct GDeviceRecord {};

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
  currentDevice = device ? device : &mainScreenDeviceHandle;
}
