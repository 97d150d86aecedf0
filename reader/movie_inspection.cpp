// SPDX-License-Identifier: LGPL-2.1-or-later
// What a reader reports about the installed QuickTime and its open movie.
#include "quicktime/core/result_codes.h"
#include "reader/movie_flags.h"
#include "reader/movie_reader.h"
#include "reader/quicktime_version.h"

// Answers two queries by filling the caller's record: the QuickTime one needs no open movie and
// returns 0 regardless, the movie one can refuse.
int32_t MovieReader::readCapabilities(QuickTimeCapabilities& out) const {
  out.present = quickTimeInstalled();
  // Keeps the upper 16 bits: 0x07608000 gives 0x0760, and a failed Gestalt gives 0.
  out.version = int32_t(quickTimeVersion() >> 16);
  out.atLeast0300 = quickTimeAtLeast0300();
  out.atLeast0209 = quickTimeAtLeast0209();
  return 0;
}

int32_t MovieReader::readMovieInfo(MovieInfo& out) const {
  // An error still held in lastError refuses the query even with a movie open, and `out` stays
  // untouched.
  if (lastError != noErr || !movie) return -1;
  Rect box;
  GetMovieBox(movie, &box);
  out.width = box.right - box.left;
  out.height = box.bottom - box.top;
  out.isVR = movieIsVR(movie);
  out.isStreamed = movieIsStreamed(movie);
  out.autoPlay = moviePlayFlag(movie) != 0;
  out.playAllFrames = movieAllFramesFlag(movie) != 0;
  out.hasTimecode = movieHasTimecodeTrack(movie);
  out.hasSound = movieHasSound(movie);
  out.trackCount = int32_t(GetMovieTrackCount(movie));
  return 0;
}
