// SPDX-License-Identifier: LGPL-2.1-or-later
// Start-up and shut-down of the media layer (QTML), counted per process: the
// first start loads, the last end unloads, and an end without a start does nothing.
#pragma once

#include "quicktime/core/mac_types.h"

OSErr InitializeQTML(long flags);
void TerminateQTML();

namespace qt {

// How many starts of the media layer are counted now.
int qtmlStartCount();

// Test hook: makes the next start-ups fail, as on a machine without a usable
// media layer. Reachable only by code linked into the library, never by a host.
struct MediaLayerFaults {
  bool failInitialize = false;
  bool failEnterMovies = false;
};
void setMediaLayerFaultsForTesting(MediaLayerFaults faults);
MediaLayerFaults mediaLayerFaults();

}  // namespace qt
