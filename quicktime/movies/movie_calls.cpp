// SPDX-License-Identifier: LGPL-2.1-or-later
// The toolbox's questions about movies, tracks and media.
#include <algorithm>
#include <cstring>
#include <limits>

#include "quicktime/core/result_codes.h"
#include "quicktime/movies/movie_model.h"

namespace {

// Answers questions about a movie, track or media and keeps one result code for the last call
// made. The getters go through `query`, which records noErr for an object or the matching invalid
// code for null, then returns the value read or a zero or null fallback. Since a later call
// overwrites the code, it must be read with `GetMoviesError` straight after the call it concerns.
// Times pass through the clamps on their way out.
OSErr lastMoviesError = noErr;

// Answers get(*object) and records noErr for a valid object; else records `error` and answers `fallback`.
template <class Object, class Value, class Get>
Value query(Object* object, OSErr error, Value fallback, Get get) {
  // Only null counts as invalid, so a non-null pointer must refer to a live object. The code is
  // recorded before `get` runs.
  qt::setMoviesError(object ? noErr : error);
  // `Value` is deduced from the fallback, so a fallback of 0L turns a container's size into a
  // long.
  return object ? Value(get(*object)) : fallback;
}

}  // namespace

namespace qt {

// Hands its argument back so that a caller can record a result and return it, or test it, in one
// expression.
OSErr setMoviesError(OSErr result) {
  lastMoviesError = result;
  return result;
}

// The comparison is made unsigned, before the cast, so a time too large for the type stops at its
// maximum instead of turning negative: with a 32-bit TimeValue, 3000000000 gives 2147483647.
TimeValue clampTimeValue(uint64_t time) {
  constexpr auto kMax = uint64_t(std::numeric_limits<TimeValue>::max());
  return TimeValue(time > kMax ? kMax : time);
}

TimeValue64 clampTimeValue64(uint64_t time) {
  constexpr auto kMax = uint64_t(std::numeric_limits<TimeValue64>::max());
  return TimeValue64(time > kMax ? kMax : time);
}

}  // namespace qt

OSErr GetMoviesError() { return lastMoviesError; }

long GetMovieTrackCount(Movie theMovie) {
  return query(theMovie, invalidMovie, 0L, [](const MovieRecord& m) { return m.tracks.size(); });
}

Track GetMovieIndTrack(Movie theMovie, long index) {
  Track track = query(theMovie, invalidMovie, Track(nullptr), [index](const MovieRecord& m) {
    // Indexes count from 1: with two tracks, 1 and 2 give tracks[0] and tracks[1], while 0 and 3
    // give null. Testing for at least 1 first keeps a negative index from becoming a huge size_t.
    return (index >= 1 && size_t(index) <= m.tracks.size()) ? m.tracks[size_t(index) - 1].get() : nullptr;
  });
  // Replaces the noErr that `query` recorded, but only for a valid movie, so that a null movie
  // still reports invalidMovie.
  if (theMovie && !track) qt::setMoviesError(badTrackIndex);
  return track;
}

// Null together with noErr means that the track exists but has no media yet.
Media GetTrackMedia(Track theTrack) {
  return query(theTrack, invalidTrack, Media(nullptr), [](const TrackRecord& t) { return t.media.get(); });
}

Movie GetTrackMovie(Track theTrack) {
  return query(theTrack, invalidTrack, Movie(nullptr), [](const TrackRecord& t) { return t.movie; });
}

Track GetMediaTrack(Media theMedia) {
  return query(theMedia, invalidMedia, Track(nullptr), [](const MediaRecord& m) { return m.track; });
}

TimeScale GetMovieTimeScale(Movie theMovie) {
  return query(theMovie, invalidMovie, TimeScale(0), [](const MovieRecord& m) { return m.timeScale; });
}

TimeValue GetMovieDuration(Movie theMovie) {
  return query(theMovie, invalidMovie, TimeValue(0),
               [](const MovieRecord& m) { return qt::clampTimeValue(m.duration); });
}

TimeValue64 GetMovieDuration64(Movie theMovie) {
  return query(theMovie, invalidMovie, TimeValue64(0), [](const MovieRecord& m) { return qt::clampTimeValue64(m.duration); });
}

long GetTrackID(Track theTrack) {
  return query(theTrack, invalidTrack, 0L, [](const TrackRecord& t) { return t.id; });
}

// Taken from the edits, which count in the movie's time scale, and not from the duration stored in
// the track's header.
TimeValue GetTrackDuration(Track theTrack) {
  return query(theTrack, invalidTrack, TimeValue(0),
               [](const TrackRecord& t) { return qt::clampTimeValue(t.edits.duration()); });
}

TimeValue64 GetTrackDuration64(Track theTrack) {
  return query(theTrack, invalidTrack, TimeValue64(0),
               [](const TrackRecord& t) { return qt::clampTimeValue64(t.edits.duration()); });
}

bool GetTrackEnabled(Track theTrack) {
  return query(theTrack, invalidTrack, false, [](const TrackRecord& t) { return t.enabled(); });
}

TimeScale GetMediaTimeScale(Media theMedia) {
  return query(theMedia, invalidMedia, TimeScale(0), [](const MediaRecord& m) { return m.timeScale; });
}

TimeValue GetMediaDuration(Media theMedia) {
  return query(theMedia, invalidMedia, TimeValue(0),
               [](const MediaRecord& m) { return qt::clampTimeValue(m.duration); });
}

TimeValue64 GetMediaDuration64(Media theMedia) {
  return query(theMedia, invalidMedia, TimeValue64(0),
               [](const MediaRecord& m) { return qt::clampTimeValue64(m.duration); });
}

// Adds up what the samples last, which can differ from the stored duration that `GetMediaDuration`
// gives.
TimeValue64 GetMediaDecodeDuration(Media theMedia) {
  return query(theMedia, invalidMedia, TimeValue64(0),
               [](const MediaRecord& m) { return qt::clampTimeValue64(m.samples.totalDuration()); });
}

long GetMediaSampleCount(Media theMedia) {
  return query(theMedia, invalidMedia, 0L, [](const MediaRecord& m) { return m.samples.sampleCount(); });
}

long GetMediaSampleDescriptionCount(Media theMedia) {
  return query(theMedia, invalidMedia, 0L, [](const MediaRecord& m) { return m.descriptions.size(); });
}

// Each output may be null and is then skipped; for a null media none of them is written.
void GetMediaHandlerDescription(Media theMedia, OSType* mediaType, unsigned char* creatorName,
                                OSType* creatorManufacturer) {
  qt::setMoviesError(theMedia ? noErr : invalidMedia);
  if (!theMedia) return;
  if (mediaType) *mediaType = theMedia->mediaType;
  if (creatorManufacturer) *creatorManufacturer = theMedia->handlerManufacturer;
  if (creatorName) {
    // A Pascal string holds its length in the first byte, so a name of 300 bytes is cut to 255.
    // The caller's buffer needs room for up to 256 bytes, and no terminating zero is written.
    const size_t length = std::min<size_t>(theMedia->handlerName.size(), 255);
    creatorName[0] = uint8_t(length);
    std::memcpy(creatorName + 1, theMedia->handlerName.data(), length);
  }
}
