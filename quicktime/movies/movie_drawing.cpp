// SPDX-License-Identifier: LGPL-2.1-or-later
// The movie's time, rate and world, and drawing it.
#include <algorithm>
#include <vector>

#include "quicktime/core/allocation_guard.h"
#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/image/graphics_world.h"
#include "quicktime/movies/movie_model.h"
#include "quicktime/movies/track_drawing.h"

namespace {

// Keeps a movie's time, rate and drawing world, and draws its video tracks into that world. The
// setters only store values; pixels change when `MoviesTask` is called, which reads the stored
// time, world and chosen track. This test for video decides both which tracks are drawn by default
// and which may be chosen with `SetMovieDrawnTrack`.
bool isVideo(const TrackRecord& track) { return track.media && track.media->mediaType == fourcc("vide"); }

}  // namespace

TimeValue GetMovieTime(Movie theMovie, TimeRecord* currentTime) {
  qt::setMoviesError(theMovie ? noErr : invalidMovie);
  if (!theMovie) return 0;
  if (currentTime) {
    currentTime->value = theMovie->currentTime;
    currentTime->scale = theMovie->timeScale;
    currentTime->base = nullptr;
  }
  // The record above receives the stored time, while the return value is clamped to TimeValue.
  return qt::clampTimeValue(uint64_t(theMovie->currentTime));
}

void SetMovieTimeValue(Movie theMovie, TimeValue newTime) {
  qt::setMoviesError(theMovie ? noErr : invalidMovie);
  // A negative time becomes 0, which keeps the unsigned cast in `GetMovieTime` valid. The movie's
  // duration is not applied as an upper limit.
  if (theMovie) theMovie->currentTime = std::max<TimeValue>(newTime, 0);
}

void SetMovieRate(Movie theMovie, Fixed rate) {
  qt::setMoviesError(theMovie ? noErr : invalidMovie);
  if (theMovie) theMovie->rate = rate;
}

Fixed GetMovieRate(Movie theMovie) {
  qt::setMoviesError(theMovie ? noErr : invalidMovie);
  return theMovie ? theMovie->rate : 0;
}

void SetMovieGWorld(Movie theMovie, CGrafPtr port, GDHandle gdh) {
  qt::setMoviesError(theMovie ? noErr : invalidMovie);
  if (!theMovie) return;
  theMovie->world = port;
  theMovie->device = gdh;
}

void GetMovieGWorld(Movie theMovie, CGrafPtr* port, GDHandle* gdh) {
  qt::setMoviesError(theMovie ? noErr : invalidMovie);
  if (!theMovie) return;
  if (port) *port = theMovie->world ? theMovie->world : screenPort();
  // The device follows the port: without a world, the main device is answered even if a device was
  // stored.
  if (gdh) *gdh = theMovie->world ? theMovie->device : mainDevice();
}

void MoviesTask(Movie theMovie, long maxMilliSecToUse) {
  (void)maxMilliSecToUse;  // drawing finishes before the call returns
  if (!theMovie) {
    qt::setMoviesError(invalidMovie);
    return;
  }
  GWorldPtr world = theMovie->world;
  qt::setMoviesError(qt::guardAllocation([&] {
    OSErr result = noErr;
    // Having nowhere to draw is not an error: the call records noErr and leaves the tracks alone.
    if (!world || !GetGWorldPixMap(world)) return result;
    Rect box;
    GetMovieBox(theMovie, &box);
    // Layers with larger numbers lie further back and are drawn first.
    std::vector<TrackRecord*> tracks;
    // A chosen track is drawn alone, even when it is disabled, since the loop below then adds
    // nothing.
    if (theMovie->drawnTrack) tracks.push_back(theMovie->drawnTrack);
    for (const auto& track : theMovie->tracks)
      if (!theMovie->drawnTrack && track->enabled() && isVideo(*track)) tracks.push_back(track.get());
    // The stable sort keeps movie order within a layer: layers 0, -1, 0 are drawn as first, third,
    // second.
    std::stable_sort(tracks.begin(), tracks.end(),
                     [](const TrackRecord* a, const TrackRecord* b) { return a->layer > b->layer; });
    for (TrackRecord* track : tracks) {
      // Made at the first draw and kept with the track for later calls.
      if (!track->drawing) track->drawing.reset(new TrackDrawing);
      const OSErr error = track->drawing->draw(*track, theMovie->currentTime, world, box);
      // The first error is the one reported, and the remaining tracks are still drawn.
      if (result == noErr) result = error;
    }
    return result;
  }));
}

OSErr SetMovieDrawnTrack(Movie theMovie, Track theTrack) {
  if (!theMovie) return qt::setMoviesError(invalidMovie);
  // Null passes this test and brings back the drawing of all enabled video tracks.
  if (theTrack && (theTrack->movie != theMovie || !isVideo(*theTrack))) return qt::setMoviesError(paramErr);
  theMovie->drawnTrack = theTrack;
  return qt::setMoviesError(noErr);
}
