// SPDX-License-Identifier: LGPL-2.1-or-later
// Turns a parsed movie resource into the toolbox's movie, tracks and media.
#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "quicktime/core/result_codes.h"
#include "quicktime/core/time_conversion.h"
#include "quicktime/movies/movie_model.h"

namespace qt {
namespace {

constexpr uint64_t kMaxTime = uint64_t(std::numeric_limits<int64_t>::max());

// What a fragmented movie's track held before its fragments joined it, and
// the movie's length that its 'mehd' gives.
struct FragmentsJoined {
  int64_t ownEnd = 0;
  std::optional<uint64_t> movieLength;
};

// What is left of the file's bound on samples, which the tracks of a movie share.
struct SampleBudget {
  uint64_t fileSize = 0;
  uint64_t samplesLeft = 0;
};

// A contradictory table leaves the media without samples, as other readers
// do, so that the rest of the movie still opens. The display order waits for
// the samples of fragments.
void buildSamples(const SampleTableAtom& table, SampleBudget& budget, MediaRecord& media) {
  if (media.samples.build(table, budget.fileSize, budget.samplesLeft) != noErr) media.samples = SampleTable();
  budget.samplesLeft -= media.samples.sampleCount();
}

std::unique_ptr<MediaRecord> buildMedia(const MediaAtom& atoms, TrackRecord& track, SampleBudget& budget) {
  auto media = std::make_unique<MediaRecord>();
  media->track = &track;
  media->timeScale = TimeScale(atoms.header.timeScale);
  media->duration = atoms.header.duration;
  media->language = atoms.header.language;
  if (atoms.handler) {
    media->mediaType = atoms.handler->componentSubtype;
    media->handlerManufacturer = atoms.handler->manufacturer;
    media->handlerName = atoms.handler->name;
  }
  if (atoms.information) {
    const SampleTableAtom& table = atoms.information->sampleTable;
    media->descriptions = table.sampleDescription.entries;
    buildSamples(table, budget, *media);
  }
  return media;
}

std::unique_ptr<TrackRecord> buildTrack(const TrackAtom& atoms, MovieRecord& movie, SampleBudget& budget) {
  auto track = std::make_unique<TrackRecord>();
  track->movie = &movie;
  const TrackHeaderAtom& header = atoms.header;
  track->id = header.trackId;
  track->flags = header.flags;
  track->duration = header.duration;
  track->layer = header.layer;
  track->alternateGroup = header.alternateGroup;
  track->volume = header.volume;
  track->matrix = header.matrix;
  track->width = header.width;
  track->height = header.height;
  if (atoms.userData) track->userData.items = atoms.userData->items;
  if (atoms.media) track->media = buildMedia(*atoms.media, *track, budget);
  return track;
}

// Where the samples of the 'moov' itself stop showing, before fragments join them.
int64_t ownDisplayEnd(const TrackRecord& track) {
  if (!track.media) return 0;
  DisplayOrder order;
  return order.build(track.media->samples) == noErr ? order.lastEnd() : 0;
}

// A recorder that writes its 'moov' before its fragments (a phone's 3GP)
// gives its last edit the length of the samples the 'moov' holds. Such an
// edit, one that ends exactly where those samples stop showing (to within the
// movie's time scale) at the media's own rate, runs on through the
// fragments to where the last sample stops showing, or to the movie's length
// that 'mehd' gives when that comes first.
void runOnThroughFragments(EditListAtom& list, int64_t ownEnd, int64_t allEnd, TimeScale movieScale,
                           TimeScale mediaScale, const std::optional<uint64_t>& movieLength) {
  if (list.entries.empty() || allEnd <= ownEnd) return;
  EditListEntry& last = list.entries.back();
  if (last.mediaTime < 0 || last.mediaRate != kFixedOne || last.mediaTime >= ownEnd) return;
  const uint64_t own = uint64_t(ownEnd - last.mediaTime);
  if (last.segmentDuration < convertTime(own, mediaScale, movieScale, Rounding::down) ||
      last.segmentDuration > convertTime(own, mediaScale, movieScale, Rounding::up))
    return;
  // Times past INT64_MAX drop the edit later; here they only need not wrap.
  uint64_t start = 0;
  for (size_t i = 0; i + 1 < list.entries.size(); ++i)
    start = std::min(start + std::min(list.entries[i].segmentDuration, kMaxTime), kMaxTime);
  const uint64_t reach = convertTime(uint64_t(allEnd - last.mediaTime), mediaScale, movieScale, Rounding::up);
  const uint64_t end = std::min(start + std::min(reach, kMaxTime), movieLength.value_or(kMaxTime));
  if (end > start && end - start > last.segmentDuration) last.segmentDuration = end - start;
}

// Once every sample is in: the display order, and the edits, over the media
// as long as its samples last when fragments added to them. `timed`: the
// movie header gave a time scale, in which the edit lists count.
void finishTrack(const TrackAtom& atoms, bool timed, const std::optional<FragmentsJoined>& fragments,
                 TrackRecord& track) {
  const MovieRecord& movie = *track.movie;
  int64_t shownEnd = 0;
  if (track.media) {
    MediaRecord& media = *track.media;
    static_cast<void>(orderSamples(media));
    if (fragments) media.duration = std::max(media.duration, media.samples.totalDuration());
    shownEnd = media.displayOrder.lastEnd();
  }
  std::optional<EditListAtom> edits;
  if (atoms.edits && timed) edits = atoms.edits->editList;
  const TimeScale mediaScale = track.media ? track.media->timeScale : movie.timeScale;
  if (edits && fragments)
    runOnThroughFragments(*edits, fragments->ownEnd, shownEnd, movie.timeScale, mediaScale, fragments->movieLength);
  const uint64_t mediaDuration = track.media ? track.media->duration : 0;
  track.edits.build(edits, movie.timeScale, mediaScale, mediaDuration, shownEnd);
}

// A movie header's time scale of 0 (or past 2^31) places nothing in time. The
// movie then counts time in the scale of its first media that has one, and
// each track plays its media once: its edit list counts in the scale the
// header lacks. FFmpeg reads the scale as 1 and loses the edits' precision.
TimeScale movieTimeScale(const MovieAtom& atoms, bool& timed) {
  timed = TimeScale(atoms.header.timeScale) > 0;
  if (timed) return TimeScale(atoms.header.timeScale);
  for (const TrackAtom& track : atoms.tracks)
    if (track.media && TimeScale(track.media->header.timeScale) > 0) return TimeScale(track.media->header.timeScale);
  return 600;
}

// Empties the media's samples and display order unless the indexing got through,
// also when lack of memory stops it.
class EmptiedUnlessIndexed {
 public:
  explicit EmptiedUnlessIndexed(MediaRecord& media) : media_(media) {}
  ~EmptiedUnlessIndexed() {
    if (indexed_) return;
    media_.samples = SampleTable();
    media_.displayOrder = DisplayOrder();
  }
  EmptiedUnlessIndexed(const EmptiedUnlessIndexed&) = delete;
  EmptiedUnlessIndexed& operator=(const EmptiedUnlessIndexed&) = delete;
  void indexed() { indexed_ = true; }

 private:
  MediaRecord& media_;
  bool indexed_ = false;
};

}  // namespace

OSErr orderSamples(MediaRecord& media) {
  EmptiedUnlessIndexed result(media);
  const OSErr error = media.displayOrder.build(media.samples);
  if (error == noErr) result.indexed();
  return error;
}

OSErr indexSamples(MediaRecord& media, const SampleTableAtom& table, uint64_t fileSize, uint64_t samplesLeft) {
  EmptiedUnlessIndexed result(media);
  OSErr error = media.samples.build(table, fileSize, samplesLeft);
  if (error == noErr) error = orderSamples(media);
  if (error == noErr) result.indexed();
  return error;
}

std::unique_ptr<MovieRecord> buildMovie(const MovieAtom& atoms, std::shared_ptr<const ByteSource> dataSource) {
  auto movie = std::make_unique<MovieRecord>();
  const MovieHeaderAtom& header = atoms.header;
  bool timed = true;
  movie->timeScale = movieTimeScale(atoms, timed);
  movie->duration = timed ? header.duration : 0;
  movie->preferredRate = header.preferredRate;
  movie->preferredVolume = header.preferredVolume;
  movie->matrix = header.matrix;
  if (atoms.userData) movie->userData.items = atoms.userData->items;
  movie->tracks.reserve(atoms.tracks.size());
  // The bound on samples holds for the whole file, not for each track: a
  // movie of many tracks claims no more than a movie of one.
  const uint64_t fileSize = dataSource->size();
  constexpr uint64_t kPerByte = SampleTable::kMaxSamplesPerFileByte;
  SampleBudget budget{fileSize, std::min(fileSize, std::numeric_limits<uint64_t>::max() / kPerByte) * kPerByte};
  for (const TrackAtom& trackAtoms : atoms.tracks) movie->tracks.push_back(buildTrack(trackAtoms, *movie, budget));
  const bool fragmented = atoms.extends.has_value();
  std::vector<FragmentsJoined> joined;
  if (fragmented) {
    for (const auto& track : movie->tracks) joined.push_back({ownDisplayEnd(*track), std::nullopt});
    addMovieFragments(*atoms.extends, *dataSource, *movie, budget.samplesLeft);
    if (atoms.extends->header) {
      movie->duration = std::max(movie->duration, atoms.extends->header->fragmentDuration);
      for (FragmentsJoined& track : joined) track.movieLength = atoms.extends->header->fragmentDuration;
    }
  }
  for (size_t i = 0; i < atoms.tracks.size(); ++i) {
    TrackRecord& track = *movie->tracks[i];
    finishTrack(atoms.tracks[i], timed, fragmented ? std::optional<FragmentsJoined>(joined[i]) : std::nullopt, track);
    if (!timed || fragmented) movie->duration = std::max(movie->duration, track.edits.duration());
  }
  movie->dataSource = std::move(dataSource);
  return movie;
}

}  // namespace qt
