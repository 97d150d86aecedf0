// SPDX-License-Identifier: LGPL-2.1-or-later
// The movie resource of a movie made for writing.
#include <ctime>
#include <limits>

#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/core/time_conversion.h"
#include "quicktime/movies/movie_model.h"

namespace qt {
namespace {

constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();
// Seconds from 1904-01-01, where QuickTime's clock starts, to 1970-01-01.
constexpr uint64_t kSecondsBefore1970 = 2082844800;

// A clock that fails (time gives -1) or stands before 1970 counts as 1970 itself; casting a
// negative value to unsigned would give a huge time. From February 2040 the sum no longer fits 32
// bits, and versionFor then picks version 1.
uint64_t secondsSince1904() {
  const std::time_t now = std::time(nullptr);
  return kSecondsBefore1970 + (now > 0 ? uint64_t(now) : 0);
}

// Version 1 only where a value needs 64 bits: QuickTime players expect version 0.
uint8_t versionFor(uint64_t duration, uint64_t time) { return duration > kMax32 || time > kMax32 ? 1 : 0; }

HandlerAtom handler(FourCharCode type, FourCharCode subtype, const char* name) {
  HandlerAtom atom;
  atom.componentType = type;
  atom.componentSubtype = subtype;
  atom.name = name;
  return atom;
}

const char* mediaHandlerName(FourCharCode mediaType) {
  if (mediaType == fourcc("vide")) return "Video Media Handler";
  if (mediaType == fourcc("soun")) return "Sound Media Handler";
  return "Media Handler";
}

// Takes `now` from the caller so that the movie, track and media headers of one resource carry the
// same time.
MediaAtom mediaAtom(const MediaRecord& media, uint64_t now) {
  MediaAtom atom;
  atom.header.version = versionFor(media.duration, now);
  atom.header.creationTime = atom.header.modificationTime = now;
  atom.header.timeScale = uint32_t(media.timeScale);
  atom.header.duration = media.duration;
  atom.header.language = media.language;
  atom.handler = handler(fourcc("mhlr"), media.mediaType, mediaHandlerName(media.mediaType));
  MediaInformationAtom& information = atom.information.emplace();
  // Only video and sound get a media header here; a media of another type is written with neither.
  if (media.mediaType == fourcc("vide")) information.videoHeader.emplace();
  if (media.mediaType == fourcc("soun")) information.soundHeader.emplace();
  // The samples are in this same file: one alias reference with the self-reference flag.
  information.dataHandler = handler(fourcc("dhlr"), fourcc("alis"), "Alias Data Handler");
  information.dataInformation.emplace().dataReference.entries.emplace_back();
  SampleTableAtom& table = information.sampleTable;
  table.sampleDescription.entries = media.descriptions;
  // `addedSamples` is null for a media not made for writing; its sample table then gets the
  // descriptions alone.
  if (media.addedSamples) media.addedSamples->fillTables(table);
  return atom;
}

// The edits a track is written with. One whose media is still being edited
// (a movie written while its samples arrive) is written as it will be once
// the whole media is put into it at time 0.
std::vector<EditListEntry> editsOf(const TrackRecord& track, TimeScale movieTimeScale) {
  std::vector<EditListEntry> entries;
  for (const Edit& edit : track.edits.edits()) entries.push_back({edit.duration, edit.mediaTime, edit.rate});
  const MediaRecord* media = track.media.get();
  // Real edits win over the assumed one, and a media of duration 0 gets none, so no edit of zero
  // length is written.
  if (entries.empty() && media && media->editing && media->duration > 0) {
    // Rounded up so that the edit does not end before the media: 1001 units at 30000 a second are
    // 20.02 units at 600, written as 21.
    const uint64_t length = mulDiv(media->duration, usableTimeScale(movieTimeScale),
                                   usableTimeScale(media->timeScale), Rounding::up);
    entries.push_back({length, 0, kFixedOne});
  }
  return entries;
}

// The duration is summed from `edits`, not taken from `track.duration`, because the edit that
// editsOf supplies for a media still open is not recorded in the track. A track without edits gets
// duration 0 and no edit list.
TrackAtom trackAtom(const TrackRecord& track, const std::vector<EditListEntry>& edits, uint64_t now) {
  uint64_t duration = 0;
  for (const EditListEntry& edit : edits) duration += edit.segmentDuration;
  TrackAtom atom;
  TrackHeaderAtom& header = atom.header;
  header.version = versionFor(duration, now);
  header.flags = track.flags;
  header.creationTime = header.modificationTime = now;
  header.trackId = track.id;
  header.duration = duration;
  header.layer = track.layer;
  header.alternateGroup = track.alternateGroup;
  header.volume = track.volume;
  header.matrix = track.matrix;
  header.width = track.width;
  header.height = track.height;
  if (!edits.empty()) {
    EditListAtom& list = atom.edits.emplace().editList.emplace();
    list.entries = edits;
    // The version holds for the whole list, so one large entry is enough to raise it. The limits
    // differ because media times are signed (-1 marks an empty edit): 2147483648 raises the
    // version as a media time but not as a segment duration.
    for (const EditListEntry& edit : edits)
      if (edit.segmentDuration > kMax32 || edit.mediaTime > int64_t(std::numeric_limits<int32_t>::max()))
        list.version = 1;
  }
  if (track.media) atom.media = mediaAtom(*track.media, now);
  if (!track.userData.items.empty()) atom.userData.emplace().items = track.userData.items;
  return atom;
}

}  // namespace

// Tracks come first and the movie header is finished after them, since its duration, version and
// next track ID depend on what they hold. On invalidMovie `atom` is left partly filled.
OSErr movieAtomFor(const MovieRecord& movie, ConstStr255Param name, MovieAtom& atom) {
  const uint64_t now = secondsSince1904();
  // Clears whatever the caller's atom held, as tracks are appended below.
  atom = MovieAtom();
  MovieHeaderAtom& header = atom.header;
  header.creationTime = header.modificationTime = now;
  header.timeScale = uint32_t(movie.timeScale);
  header.duration = movie.duration;
  header.preferredRate = movie.preferredRate;
  header.preferredVolume = movie.preferredVolume;
  header.matrix = movie.matrix;
  uint32_t lastId = 0;
  for (const auto& track : movie.tracks) {
    // A media given no sample has no description: readers refuse a whole file for such a track.
    if (track->media && track->media->descriptions.empty()) continue;
    const std::vector<EditListEntry> edits = editsOf(*track, movie.timeScale);
    atom.tracks.push_back(trackAtom(*track, edits, now));
    // The header must cover the longest track, which can outlast `movie.duration` while media are
    // still open: 0 with tracks of 1200 and 1500 gives 1500. The movie itself is not changed.
    if (atom.tracks.back().header.duration > header.duration) header.duration = atom.tracks.back().header.duration;
    if (track->id > lastId) lastId = track->id;
  }
  // With the largest 32-bit ID in use, the next track ID would wrap to 0.
  if (lastId == kMax32) return invalidMovie;
  header.version = versionFor(header.duration, now);
  header.nextTrackId = lastId + 1;
  // Works on a copy, so the name does not enter the movie's own user data and pile up over
  // repeated calls.
  std::vector<UserDataItem> items = movie.userData.items;
  // The first byte is the length: a value of 3 takes bytes 1 to 3. The item goes after the
  // existing ones and replaces none of them.
  if (name && name[0] > 0) items.push_back({kUserDataName, std::vector<uint8_t>(name + 1, name + 1 + name[0])});
  if (!items.empty()) atom.userData.emplace().items = std::move(items);
  return noErr;
}

}  // namespace qt
