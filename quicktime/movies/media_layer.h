// SPDX-License-Identifier: LGPL-2.1-or-later
// Start-up and shut-down of the Movie Toolbox, counted per process like the
// media layer's (quicktime/core/qtml.h) and possible only while that is started.
#pragma once

#include "quicktime/core/mac_types.h"
#include "quicktime/core/qtml.h"

OSErr EnterMovies();
void ExitMovies();

namespace qt {

// How many starts of each kind are counted now.
struct MediaLayerCounts {
  int qtml = 0;
  int movies = 0;
};
MediaLayerCounts mediaLayerCounts();

// True while this process has entered the Movie Toolbox at least once.
bool moviesEntered();

}  // namespace qt
