// SPDX-License-Identifier: LGPL-2.1-or-later
// The lengths and the frame rate that the attribute query reports, from the
// video and sound track records.
#pragma once

#include <optional>

#include "reader/attribute_records.h"

struct MediaLengths {
  double frameRate = 0;
  std::optional<double> videoSeconds;  // empty: the host's value stays
  std::optional<double> audioSeconds;
};

// With no sound the frame rate is the video's frames over its length; with
// no video, frames (none) over the sound's length; with both, over the
// video's length unless the video lasts more whole seconds than the sound,
// then over the sound's. The video's length for the rate is what its edits
// show (editedDuration); the seconds reported are the media lengths. Each
// quotient is taken in double precision of exact integers, and is 0 when its
// divisor or a time scale is 0 or less.
MediaLengths mediaLengths(const TrackInfo& video, const TrackInfo& audio);
