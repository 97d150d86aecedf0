// SPDX-License-Identifier: LGPL-2.1-or-later
// What qtplug reads of a movie file by itself, past the library: whether it
// has a movie resource at all, and each track's handler and sample format.
// The exports report neither, and a user asks for both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Whether one of the file's top-level atoms is 'moov' (a fragmented movie has one too).
bool hasMovieAtom(const std::string& path);

struct TrackFormat {
  int number;           // the track's place in the movie, from 1, as the exports number tracks
  std::string handler;  // 'vide', 'soun', 'tmcd'... as four characters; empty when unknown
  std::string format;   // the first sample description's four-character code; empty when none
};

// The tracks of the file's movie, in order; empty when it has none or cannot be read.
std::vector<TrackFormat> trackFormats(const std::string& path);
