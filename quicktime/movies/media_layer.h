// Start-up and shut-down of the media layer and the Movie Toolbox.
// Both are counted per process: the first start loads, the last end unloads,
// and an end without a start does nothing.
#pragma once

#include "quicktime/core/mac_types.h"

OSErr InitializeQTML(long flags);
void TerminateQTML();
OSErr EnterMovies();
void ExitMovies();

namespace qt {

// How many starts of each kind are counted now.
struct MediaLayerCounts {
  int qtml = 0;
  int movies = 0;
};
MediaLayerCounts mediaLayerCounts();

// Test hook: makes the next start-ups fail, as on a machine without a usable
// media layer. Reachable only by code linked into the library, never by a host.
struct MediaLayerFaults {
  bool failInitialize = false;
  bool failEnterMovies = false;
};
void setMediaLayerFaultsForTesting(MediaLayerFaults faults);

// True while this process has entered the Movie Toolbox at least once.
bool moviesEntered();

}  // namespace qt
