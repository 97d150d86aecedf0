// The frame count of a track, as the track shows its samples.
#pragma once

#include <cstdint>

#include "quicktime/movies/movies.h"

// The number of samples the track shows, counted by stepping through its
// interesting times; -1 for a null track.
int32_t trackFrameCount(Track track);
