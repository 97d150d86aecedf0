// SPDX-License-Identifier: LGPL-2.1-or-later
// Adding samples to a media and putting the media into its track.
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>

#include "quicktime/core/allocation_guard.h"
#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/image/image_description.h"
#include "quicktime/memory/memory_manager.h"
#include "quicktime/movies/description_records.h"
#include "quicktime/movies/movie_model.h"
#include "quicktime/core/time_conversion.h"

namespace {

// Gives a media new samples and makes them play in its track. BeginMediaEdits creates the sample
// writer and opens a session, AddMediaSample passes bytes and timing to that writer and is refused
// outside a session, and EndMediaEdits closes the session and indexes what the writer holds.
// InsertMediaIntoTrack then appends an edit to the track. It checks its range against the media
// duration that each addition updates, so it works whether or not a session is open.
MovieFileWriter* dataFileOf(const MediaRecord& media) {
  return media.track && media.track->movie ? media.track->movie->dataFile.get() : nullptr;
}

// Whether two description records describe the same samples. An image
// description's dataSize tells one frame's size, which compressors rewrite for
// every frame: it does not make another description.
bool sameDescription(FourCharCode mediaType, const std::vector<uint8_t>& last, const uint8_t* record, size_t size) {
  if (last.size() != size) return false;
  constexpr size_t kDataSize = offsetof(ImageDescription, dataSize);
  // The size test also protects the split comparison below: with a shorter record, the length left
  // after the skipped four bytes could wrap around.
  if (mediaType != fourcc("vide") || size < sizeof(ImageDescription)) return std::memcmp(last.data(), record, size) == 0;
  return std::memcmp(last.data(), record, kDataSize) == 0 &&
         std::memcmp(last.data() + kDataSize + 4, record + kDataSize + 4, size - kDataSize - 4) == 0;
}

// The index (from 1) of the description that `record` gives, adding it when it
// differs from the last one added.
OSErr descriptionIndexFor(MediaRecord& media, const uint8_t* record, size_t size, uint32_t& index) {
  // Only the last description is compared, so records A, B, A get indexes 1, 2 and 3, while A, A,
  // B get 1, 1 and 2.
  if (!media.descriptions.empty() && sameDescription(media.mediaType, media.lastDescriptionRecord, record, size)) {
    index = uint32_t(media.descriptions.size());
    return noErr;
  }
  SampleDescriptionEntry entry;
  // The record is converted before anything is stored, so one that is refused leaves the list and
  // the remembered record as they were.
  if (const OSErr error = qt::descriptionEntry(media.mediaType, record, size, entry); error != noErr) return error;
  media.descriptions.push_back(std::move(entry));
  media.lastDescriptionRecord.assign(record, record + size);
  index = uint32_t(media.descriptions.size());
  return noErr;
}

// Checks every argument before it touches the media, then adds the samples after those already in
// the writer. All of them share one duration, one description and one sync flag.
OSErr addSamples(MediaRecord& media, Handle dataIn, long inOffset, unsigned long size, TimeValue durationPerSample,
                 SampleDescriptionHandle description, long numberOfSamples, short sampleFlags,
                 TimeValue* sampleTime) {
  if (!media.editing) return editingNotAllowed;
  MovieFileWriter* file = dataFileOf(media);
  if (!file) return invalidDataRef;
  const Size handleSize = dataIn ? GetHandleSize(dataIn) : 0;
  // The order matters: once size is known to fit the handle, handleSize - size cannot wrap. With a
  // 100-byte handle and size 40, offsets 0 to 60 pass. The last test keeps the later cast to 32
  // bits exact.
  if (!dataIn || !*dataIn || MemError() != noErr || inOffset < 0 || size > uint64_t(handleSize) ||
      uint64_t(inOffset) > uint64_t(handleSize) - size || size > std::numeric_limits<uint32_t>::max())
    return paramErr;
  if (numberOfSamples <= 0 || numberOfSamples > std::numeric_limits<int32_t>::max() || durationPerSample <= 0)
    return paramErr;
  const auto descriptionHandle = reinterpret_cast<Handle>(description);
  const Size descriptionSize = descriptionHandle ? GetHandleSize(descriptionHandle) : 0;
  if (!descriptionHandle || !*descriptionHandle || MemError() != noErr) return paramErr;
  uint32_t index = 0;
  if (const OSErr error = descriptionIndexFor(media, reinterpret_cast<const uint8_t*>(*descriptionHandle),
                                              size_t(descriptionSize), index);
      error != noErr)
    return error;
  MovieRecord& movie = *media.track->movie;
  qt::reserveResourceSpace(movie, media, uint32_t(numberOfSamples), uint32_t(durationPerSample));
  // Taken before the add, the writer's duration is the time at which the first new sample starts,
  // which is what the caller gets back.
  const uint64_t start = media.addedSamples->duration();
  const OSErr error = media.addedSamples->add(*file, reinterpret_cast<const uint8_t*>(*dataIn) + inOffset,
                                              uint32_t(size), uint32_t(numberOfSamples), uint32_t(durationPerSample),
                                              index, (sampleFlags & mediaSampleNotSync) == 0);
  if (error != noErr) return error;
  media.duration = media.addedSamples->duration();
  if (sampleTime) *sampleTime = qt::clampTimeValue(start);
  qt::updateResource(movie);
  return noErr;
}

// The edits of a track as stored entries, for rebuilding its edit list.
std::vector<EditListEntry> editEntries(const TrackRecord& track) {
  std::vector<EditListEntry> entries;
  for (const Edit& edit : track.edits.edits()) entries.push_back({edit.duration, edit.mediaTime, edit.rate});
  return entries;
}

// Appends media to the end of the track by rebuilding the whole edit list from its stored form
// plus the new entries. Nothing is changed until all checks have passed.
OSErr insertMedia(TrackRecord& track, TimeValue trackStart, TimeValue mediaTime, TimeValue mediaDuration,
                  Fixed mediaRate) {
  if (!track.media || !track.movie) return invalidMedia;
  MediaRecord& media = *track.media;
  MovieRecord& movie = *track.movie;
  if (mediaRate <= 0 || trackStart < 0) return paramErr;
  // Both values are widened before they are added, so their sum cannot overflow. A range that ends
  // exactly at the media's duration is accepted.
  if (mediaTime < 0 || mediaDuration < 0 || uint64_t(mediaTime) + uint64_t(mediaDuration) > media.duration)
    return invalidTime;
  const uint64_t end = track.edits.duration();
  // Edits can only be added at or after the track's end; a start inside the existing edits is
  // refused.
  if (uint64_t(trackStart) < end) return paramErr;
  // The edit's length in movie time: the media duration played at the rate, rounded up.
  const uint64_t length = qt::mulDiv(uint64_t(mediaDuration), qt::usableTimeScale(movie.timeScale) * kFixedOne,
                                     qt::usableTimeScale(media.timeScale) * uint64_t(mediaRate), qt::Rounding::up);
  // A media duration of zero succeeds and adds nothing, not even the gap before it. Otherwise,
  // rounding up gives at least one unit: 1001 units at media scale 30000 and movie scale 600 are
  // 20.02 at rate 1.0, stored as 21.
  if (length == 0) return noErr;
  EditListAtom list;
  list.entries = editEntries(track);
  // A start past the end is reached through an empty edit, marked by media time -1. With the track
  // ending at 600 and a start of 900, it lasts 300.
  if (uint64_t(trackStart) > end) list.entries.push_back({uint64_t(trackStart) - end, -1, kFixedOne});
  list.entries.push_back({length, mediaTime, mediaRate});
  const std::optional<EditListAtom> edits(std::move(list));
  track.edits.build(edits, movie.timeScale, media.timeScale, media.duration);
  track.duration = track.edits.duration();
  // The movie's duration only grows here, since another track may be longer.
  if (track.duration > movie.duration) movie.duration = track.duration;
  return noErr;
}

}  // namespace

OSErr BeginMediaEdits(Media theMedia) {
  if (!theMedia) return qt::setMoviesError(invalidMedia);
  if (!dataFileOf(*theMedia)) return qt::setMoviesError(invalidDataRef);
  return qt::setMoviesError(qt::guardAllocation([&] {
    // A writer from an earlier session is kept, so new samples continue after its last one. The
    // flag is set afterwards, so that an open session always has a writer.
    if (!theMedia->addedSamples) theMedia->addedSamples = std::make_unique<SampleTableWriter>(theMedia->timeScale);
    theMedia->editing = true;
    return noErr;
  }));
}

OSErr EndMediaEdits(Media theMedia) {
  if (!theMedia) return qt::setMoviesError(invalidMedia);
  if (!theMedia->editing) return qt::setMoviesError(noErr);
  // Cleared first, so the session is over even when a step below fails.
  theMedia->editing = false;
  MovieFileWriter* file = dataFileOf(*theMedia);
  if (!file) return qt::setMoviesError(invalidDataRef);
  return qt::setMoviesError(qt::guardAllocation([&] {
    // The samples added become readable through the toolbox, as those of a movie opened from a file.
    SampleTableAtom table;
    theMedia->addedSamples->fillTables(table);
    return qt::indexSamples(*theMedia, table, file->size());
  }));
}

OSErr AddMediaSample(Media theMedia, Handle dataIn, long inOffset, unsigned long size, TimeValue durationPerSample,
                     SampleDescriptionHandle sampleDescriptionH, long numberOfSamples, short sampleFlags,
                     TimeValue* sampleTime) {
  if (!theMedia) return qt::setMoviesError(invalidMedia);
  return qt::setMoviesError(qt::guardAllocation([&] {
    return addSamples(*theMedia, dataIn, inOffset, size, durationPerSample, sampleDescriptionH, numberOfSamples,
                      sampleFlags, sampleTime);
  }));
}

OSErr InsertMediaIntoTrack(Track theTrack, TimeValue trackStart, TimeValue mediaTime, TimeValue mediaDuration,
                           Fixed mediaRate) {
  if (!theTrack) return qt::setMoviesError(invalidTrack);
  return qt::setMoviesError(
      qt::guardAllocation([&] { return insertMedia(*theTrack, trackStart, mediaTime, mediaDuration, mediaRate); }));
}
