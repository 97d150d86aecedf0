// SPDX-License-Identifier: LGPL-2.1-or-later
// Adding tracks and media to a movie.
#include <algorithm>

#include "quicktime/core/allocation_guard.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/movies/movie_model.h"

// Adds tracks and media to a movie in memory and takes tracks out again. The movie owns its tracks
// and a track owns its media, while plain pointers lead back up, so the pointers returned here are
// borrowed and end with their owner. A track has to exist before its media can be made.
Track NewMovieTrack(Movie theMovie, Fixed width, Fixed height, int16_t trackVolume) {
  if (!theMovie) {
    qt::setMoviesError(invalidMovie);
    return nullptr;
  }
  // One above the largest id in use, not the number of tracks: ids 1 and 5 give 6, and an empty
  // movie starts at 1.
  uint32_t lastId = 0;
  for (const auto& track : theMovie->tracks)
    if (track->id > lastId) lastId = track->id;
  const OSErr error = qt::setMoviesError(qt::guardAllocation([&] {
    auto track = std::make_unique<TrackRecord>();
    track->movie = theMovie;
    track->id = lastId + 1;
    track->flags = TrackHeaderAtom::kEnabled | TrackHeaderAtom::kInMovie;
    track->width = width;
    track->height = height;
    track->volume = trackVolume;
    theMovie->tracks.push_back(std::move(track));
    return noErr;
  }));
  return error == noErr ? theMovie->tracks.back().get() : nullptr;
}

Media NewTrackMedia(Track theTrack, OSType mediaType, TimeScale timeScale, Handle dataRef, OSType /*dataRefType*/) {
  // The null test comes first because the next one reads the track. A track that already has media
  // is refused, so existing media is not replaced.
  const OSErr error = !theTrack                            ? invalidTrack
                      : timeScale <= 0 || theTrack->media ? paramErr
                      : dataRef                           ? couldNotResolveDataRef
                                                          : noErr;
  if (error != noErr) {
    qt::setMoviesError(error);
    return nullptr;
  }
  const OSErr made = qt::setMoviesError(qt::guardAllocation([&] {
    auto media = std::make_unique<MediaRecord>();
    media->track = theTrack;
    media->mediaType = mediaType;
    media->timeScale = timeScale;
    theTrack->media = std::move(media);
    return noErr;
  }));
  return made == noErr ? theTrack->media.get() : nullptr;
}

void DisposeMovieTrack(Track theTrack) {
  if (!theTrack || !theTrack->movie) {
    qt::setMoviesError(invalidTrack);
    return;
  }
  // Must come before the erase, or `MoviesTask` would go on to draw a track that no longer exists.
  if (theTrack->movie->drawnTrack == theTrack) theTrack->movie->drawnTrack = nullptr;
  auto& tracks = theTrack->movie->tracks;
  // Destroys the track along with its media, so pointers to either are dead from here on. Later
  // tracks move down one index.
  tracks.erase(std::remove_if(tracks.begin(), tracks.end(), [theTrack](const auto& t) { return t.get() == theTrack; }),
               tracks.end());
  qt::setMoviesError(noErr);
}
