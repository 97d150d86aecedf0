// SPDX-License-Identifier: LGPL-2.1-or-later
// What a movie's user data items and tracks say of the movie as a whole.
#pragma once

#include <cstdint>

#include "quicktime/movies/movies.h"

// The movie's 'ctyp' user data item as a FourCC; '????' without one or without a movie.
FourCharCode movieControllerType(Movie movie);
// The controller is QuickTime VR's: 'qtvr', 'STpn' or 'stna'.
bool movieIsVR(Movie movie);
bool movieIsStreamed(Movie movie);  // an enabled 'strm' track
// The one-byte 'play' and 'AllF' items; 0 without them or without a movie.
uint8_t moviePlayFlag(Movie movie);
uint8_t movieAllFramesFlag(Movie movie);
bool movieHasTimecodeTrack(Movie movie);  // a 'tmcd' track, enabled or not
bool movieHasSound(Movie movie);          // an enabled track with the sound characteristic
