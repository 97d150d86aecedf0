// SPDX-License-Identifier: LGPL-2.1-or-later
// The frame count of a track, as the track shows its samples.
#pragma once

#include <cstdint>

#include "quicktime/movies/movies.h"

// The number of samples the track shows: the interesting times that stepping
// through it finds, counted without a search per sample (the count of a
// replaying edit list may pass 2^31); -1 for a null track.
int64_t trackFrameCount(Track track);
