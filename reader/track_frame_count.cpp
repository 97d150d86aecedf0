// SPDX-License-Identifier: LGPL-2.1-or-later
#include "reader/track_frame_count.h"

#include "quicktime/core/result_codes.h"

// Any error from the count, not just a null track, gives -1.
int64_t trackFrameCount(Track track) {
  int64_t count = 0;
  return GetTrackShownSampleCount(track, &count) == noErr ? count : -1;
}
