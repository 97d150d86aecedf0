// Turns a parsed movie resource into the toolbox's movie, tracks and media.
#include "quicktime/movies/movie_model.h"

namespace qt {
namespace {

std::unique_ptr<MediaRecord> buildMedia(const MediaAtom& atoms, TrackRecord& track, uint64_t fileSize) {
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
    // A contradictory table leaves the media without samples, as other readers
    // do, so that the rest of the movie still opens.
    static_cast<void>(media->samples.build(table, fileSize));
  }
  return media;
}

std::unique_ptr<TrackRecord> buildTrack(const TrackAtom& atoms, MovieRecord& movie, uint64_t fileSize) {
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
  if (atoms.media) track->media = buildMedia(*atoms.media, *track, fileSize);
  const std::optional<EditListAtom> noEdits;
  const std::optional<EditListAtom>& edits = atoms.edits ? atoms.edits->editList : noEdits;
  const TimeScale mediaScale = track->media ? track->media->timeScale : movie.timeScale;
  const uint64_t mediaDuration = track->media ? track->media->duration : 0;
  track->edits.build(edits, movie.timeScale, mediaScale, mediaDuration);
  return track;
}

}  // namespace

std::unique_ptr<MovieRecord> buildMovie(const MovieAtom& atoms, std::shared_ptr<const ByteSource> dataSource) {
  auto movie = std::make_unique<MovieRecord>();
  const MovieHeaderAtom& header = atoms.header;
  movie->timeScale = TimeScale(header.timeScale);
  movie->duration = header.duration;
  movie->preferredRate = header.preferredRate;
  movie->preferredVolume = header.preferredVolume;
  movie->matrix = header.matrix;
  if (atoms.userData) movie->userData.items = atoms.userData->items;
  movie->tracks.reserve(atoms.tracks.size());
  for (const TrackAtom& trackAtoms : atoms.tracks)
    movie->tracks.push_back(buildTrack(trackAtoms, *movie, dataSource->size()));
  movie->dataSource = std::move(dataSource);
  return movie;
}

}  // namespace qt
