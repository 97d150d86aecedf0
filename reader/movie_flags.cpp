// SPDX-License-Identifier: LGPL-2.1-or-later
#include "reader/movie_flags.h"

#include <cstddef>

#include "quicktime/core/four_char_code.h"

namespace {

// Fills `buffer` with the first bytes of the movie's item of `type`, as
// stored; leaves it as it is when there is no such item.
template <size_t N>
void movieUserDataItem(Movie movie, OSType type, uint8_t (&buffer)[N]) {
  if (!movie) return;
  UserData list = GetMovieUserData(movie);
  if (list) GetUserDataItem(list, buffer, long(N), type, 0);
}

bool hasTrack(Movie movie, OSType type, long flags) { return GetMovieIndTrackType(movie, 1, type, flags) != nullptr; }

}  // namespace

FourCharCode movieControllerType(Movie movie) {
  // The item's bytes as stored, first character first; the default when absent.
  uint8_t type[4] = {'?', '?', '?', '?'};
  movieUserDataItem(movie, fourcc("ctyp"), type);
  return (FourCharCode(type[0]) << 24) | (FourCharCode(type[1]) << 16) | (FourCharCode(type[2]) << 8) |
         FourCharCode(type[3]);
}

bool movieIsVR(Movie movie) {
  const FourCharCode type = movieControllerType(movie);
  return type == fourcc("qtvr") || type == fourcc("STpn") || type == fourcc("stna");
}

bool movieIsStreamed(Movie movie) {
  return hasTrack(movie, fourcc("strm"), movieTrackMediaType | movieTrackEnabledOnly);
}

uint8_t moviePlayFlag(Movie movie) {
  uint8_t flag[1] = {0};
  movieUserDataItem(movie, fourcc("play"), flag);
  return flag[0];
}

uint8_t movieAllFramesFlag(Movie movie) {
  uint8_t flag[1] = {0};
  movieUserDataItem(movie, fourcc("AllF"), flag);
  return flag[0];
}

bool movieHasTimecodeTrack(Movie movie) { return hasTrack(movie, fourcc("tmcd"), movieTrackMediaType); }

bool movieHasSound(Movie movie) {
  return hasTrack(movie, AudioMediaCharacteristic, movieTrackCharacteristic | movieTrackEnabledOnly);
}
