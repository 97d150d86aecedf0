// SPDX-License-Identifier: LGPL-2.1-or-later
// Times through a track's edits and its media's display order: the
// interesting-time searches, where a media's display time line starts, and the
// media time a track shows at a track time.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "quicktime/core/result_codes.h"
#include "quicktime/movies/movie_model.h"

namespace {

// A time found by a search, in the movie's time scale; -1 for none.
struct Found {
  int64_t time = -1;
  int64_t duration = 0;

  bool found() const { return time >= 0; }
};

Found earlier(const Found& a, const Found& b) {
  if (!a.found()) return b;
  if (!b.found()) return a;
  if (a.time != b.time) return a.time < b.time ? a : b;
  return a.duration <= b.duration ? a : b;
}

class Search {
 public:
  Search(int64_t time, bool edgeOK) : time_(time), edgeOK_(edgeOK) {}

  // Whether `t` is late enough to be found.
  bool accepts(int64_t t) const { return t > time_ || (edgeOK_ && t == time_); }

  // The first edit, empty ones included, that starts late enough.
  Found edit(const EditList& edits) const {
    const std::vector<Edit>& all = edits.edits();
    const auto tooEarly = [this](const Edit& e) { return !accepts(int64_t(e.movieStart)); };
    for (auto e = std::partition_point(all.begin(), all.end(), tooEarly); e != all.end(); ++e)
      if (e->duration > 0) return {int64_t(e->movieStart), int64_t(e->duration)};
    return {};
  }

  // The first sample, in display order, that starts to show late enough.
  Found sample(const EditList& edits, const DisplayOrder& order) const {
    const std::vector<Edit>& all = edits.edits();
    const auto endsByTime = [this](const Edit& e) { return int64_t(e.movieStart + e.duration) <= time_; };
    for (auto e = std::partition_point(all.begin(), all.end(), endsByTime); e != all.end(); ++e) {
      const Found found = sampleInEdit(edits, size_t(e - all.begin()), order);
      if (found.found()) return found;
    }
    return {};
  }

 private:
  Found sampleInEdit(const EditList& edits, size_t index, const DisplayOrder& order) const {
    const Edit& edit = edits.edits()[index];
    if (edit.mediaTime < 0 || edit.duration == 0) return {};
    const int64_t start = int64_t(edit.movieStart);
    const int64_t end = start + int64_t(edit.duration);
    // The edit's start is where the sample on show at its media time starts to show in the movie.
    if (accepts(start) && order.shows(edit.mediaTime))
      return {start, showingEnd(edits, index, order, edit.mediaTime, end) - start};
    int64_t from = edit.mediaTime;
    if (time_ > start && !edits.mediaTimeAt(time_, from)) return {};
    int64_t mediaStart = 0;
    while (order.startAtOrAfter(from, mediaStart)) {
      int64_t movieTime = 0;
      // Later media times are shown later, so the first one past the edit ends the search.
      if (!edits.movieTimeOf(index, mediaStart, movieTime)) return {};
      if (accepts(movieTime)) return {movieTime, showingEnd(edits, index, order, mediaStart, end) - movieTime};
      from = mediaStart + 1;
    }
    return {};
  }

  // The movie time at which what shows at `mediaTime` stops showing in edit `index`.
  static int64_t showingEnd(const EditList& edits, size_t index, const DisplayOrder& order, int64_t mediaTime,
                            int64_t editEnd) {
    int64_t movieTime = 0;
    return edits.movieTimeOf(index, order.endOf(mediaTime), movieTime) ? std::min(movieTime, editEnd) : editEnd;
  }

  int64_t time_;
  bool edgeOK_;
};

Found searchTrack(const TrackRecord& track, short flags, TimeValue time) {
  const Search search(time, (flags & nextTimeEdgeOK) != 0);
  Found found;
  if (flags & nextTimeTrackEdit) found = search.edit(track.edits);
  if ((flags & (nextTimeMediaSample | nextTimeStep)) && track.media)
    found = earlier(found, search.sample(track.edits, track.media->displayOrder));
  return found;
}

// What stepping through the track from its start finds, counted without a
// search per sample: in each edit that plays, the sample on show at its start,
// then every later movie time at which a sample starts to show, taken a run
// of evenly spaced display starts at a time.
uint64_t countShown(const EditList& edits, const DisplayOrder& order) {
  uint64_t count = 0;
  for (size_t i = 0; i < edits.edits().size(); ++i) {
    const Edit& edit = edits.edits()[i];
    if (edit.mediaTime < 0 || edit.duration == 0) continue;
    if (order.shows(edit.mediaTime)) ++count;
    if (edits.dwells(i)) continue;
    const auto from = edit.mediaTime;
    const int64_t upTo = from + int64_t(std::min<uint64_t>(edits.mediaReach(i), uint64_t(INT64_MAX - from)));
    uint64_t counted = 0;  // the latest movie time counted, from the edit's start
    order.forEachRun(from, upTo, [&](int64_t first, int64_t step, uint64_t n) {
      const uint64_t firstTime = edits.movieOffset(i, uint64_t(first - from));
      const uint64_t lastTime = edits.movieOffset(i, uint64_t(first + int64_t(n - 1) * step - from));
      // Starts closer than a movie time unit share times, and then every time
      // from the run's first to its last is one of them.
      uint64_t times = edits.separates(i, uint64_t(step)) ? n : lastTime - firstTime + 1;
      if (firstTime == counted) --times;
      count += times;
      counted = lastTime;
    });
  }
  return count;
}

OSErr checkSearch(short flags, Fixed rate) {
  if (rate < 0) return paramErr;
  return (flags & (nextTimeMediaSample | nextTimeStep | nextTimeTrackEdit)) ? noErr : paramErr;
}

void report(const Found& found, OSErr error, TimeValue* interestingTime, TimeValue* interestingDuration) {
  // A time past the 32-bit range cannot be asked for or reached.
  const bool reachable = found.found() && found.time <= std::numeric_limits<TimeValue>::max();
  if (interestingTime) *interestingTime = reachable ? TimeValue(found.time) : -1;
  if (interestingDuration) *interestingDuration = reachable ? qt::clampTimeValue(uint64_t(found.duration)) : 0;
  qt::setMoviesError(error);
}

bool searched(const TrackRecord& track, short numMediaTypes, const OSType* whichMediaTypes) {
  if (!track.enabled() || !track.media) return false;
  if (numMediaTypes <= 0 || !whichMediaTypes) return true;
  return std::find(whichMediaTypes, whichMediaTypes + numMediaTypes, track.media->mediaType) !=
         whichMediaTypes + numMediaTypes;
}

}  // namespace

void GetTrackNextInterestingTime(Track theTrack, short interestingTimeFlags, TimeValue time, Fixed rate,
                                 TimeValue* interestingTime, TimeValue* interestingDuration) {
  const OSErr error = theTrack ? checkSearch(interestingTimeFlags, rate) : invalidTrack;
  Found found;
  if (error == noErr) found = searchTrack(*theTrack, interestingTimeFlags, time);
  report(found, error, interestingTime, interestingDuration);
}

void GetMovieNextInterestingTime(Movie theMovie, short interestingTimeFlags, short numMediaTypes,
                                 const OSType* whichMediaTypes, TimeValue time, Fixed rate,
                                 TimeValue* interestingTime, TimeValue* interestingDuration) {
  const OSErr error = theMovie ? checkSearch(interestingTimeFlags, rate) : invalidMovie;
  Found found;
  if (error == noErr) {
    for (const auto& track : theMovie->tracks)
      if (searched(*track, numMediaTypes, whichMediaTypes))
        found = earlier(found, searchTrack(*track, interestingTimeFlags, time));
  }
  report(found, error, interestingTime, interestingDuration);
}

void GetMediaNextInterestingDecodeTime(Media theMedia, short interestingTimeFlags, TimeValue64 decodeTime, Fixed rate,
                                       TimeValue64* interestingDecodeTime, TimeValue64* interestingDecodeDuration) {
  if (interestingDecodeTime) *interestingDecodeTime = -1;
  if (interestingDecodeDuration) *interestingDecodeDuration = 0;
  if (!theMedia) return void(qt::setMoviesError(invalidMedia));
  if (rate < 0 || !(interestingTimeFlags & nextTimeMediaSample)) return void(qt::setMoviesError(paramErr));
  qt::setMoviesError(noErr);
  const SampleTable& samples = theMedia->samples;
  const bool edgeOK = interestingTimeFlags & nextTimeEdgeOK;
  uint32_t sample = 0;
  if ((!edgeOK && decodeTime == std::numeric_limits<TimeValue64>::max()) ||
      !samples.sampleStartingAtOrAfter(edgeOK ? decodeTime : decodeTime + 1, sample))
    return;
  if (interestingDecodeTime) *interestingDecodeTime = TimeValue64(samples.sampleTime(sample));
  if (interestingDecodeDuration) *interestingDecodeDuration = samples.sampleDuration(sample);
}

TimeValue64 GetMediaDisplayStartTime(Media theMedia) {
  int64_t start = 0;
  if (!theMedia || !theMedia->displayOrder.firstStart(start)) start = 0;
  qt::setMoviesError(theMedia ? noErr : invalidMedia);
  return start;
}

OSErr GetTrackShownSampleCount(Track theTrack, int64_t* count) {
  if (!theTrack || !count) return qt::setMoviesError(theTrack ? paramErr : invalidTrack);
  const uint64_t shown = theTrack->media ? countShown(theTrack->edits, theTrack->media->displayOrder) : 0;
  *count = int64_t(std::min<uint64_t>(shown, INT64_MAX));
  return qt::setMoviesError(noErr);
}

OSErr GetTrackPresentationTimes(Track theTrack, TimeValue64 time, uint64_t unitsPerSecond, uint64_t* start,
                                uint64_t* end) {
  if (!theTrack) return qt::setMoviesError(invalidTrack);
  if (!start || !end || unitsPerSecond == 0 || unitsPerSecond > (uint64_t(1) << 32))
    return qt::setMoviesError(paramErr);
  const EditList& edits = theTrack->edits;
  size_t edit = 0;
  int64_t mediaTime = 0, shownFrom = 0;
  uint32_t sample = 0;
  if (!theTrack->media || !edits.editAt(time, edit) || !edits.mediaTimeAt(time, mediaTime) ||
      !theTrack->media->displayOrder.sampleShownAt(mediaTime, sample, shownFrom))
    return qt::setMoviesError(invalidTime);
  *start = edits.presentationTime(edit, shownFrom, unitsPerSecond);
  *end = edits.presentationTime(edit, theTrack->media->displayOrder.endOf(mediaTime), unitsPerSecond);
  return qt::setMoviesError(noErr);
}

TimeValue64 TrackTimeToMediaDisplayTime(TimeValue64 value, Track theTrack) {
  int64_t mediaTime = 0;
  const bool shown = theTrack && theTrack->edits.mediaTimeAt(value, mediaTime);
  qt::setMoviesError(theTrack ? noErr : invalidTrack);
  return shown ? mediaTime : -1;
}

TimeValue TrackTimeToMediaTime(TimeValue value, Track theTrack) {
  const TimeValue64 mediaTime = TrackTimeToMediaDisplayTime(value, theTrack);
  return mediaTime < 0 ? -1 : qt::clampTimeValue(uint64_t(mediaTime));
}
