// SPDX-License-Identifier: LGPL-2.1-or-later
// The current graphics port and device: one per process, as on the original platform.
#pragma once

struct GrafPortRecord;
struct GDeviceRecord;
using CGrafPtr = GrafPortRecord*;
using GrafPtr = GrafPortRecord*;
using GWorldPtr = GrafPortRecord*;
using GDHandle = GDeviceRecord**;

// The port and device that are current before anything else is set: the screen.
CGrafPtr screenPort();
GDHandle mainDevice();

void GetPort(GrafPtr* port);
void MacSetPort(GrafPtr port);
void GetGWorld(CGrafPtr* port, GDHandle* device);
// Makes `port` current. An off-screen world brings its own device, so
// `device` only counts for other ports; null stands for the screen's.
void SetGWorld(CGrafPtr port, GDHandle device);
