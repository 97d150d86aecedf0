// SPDX-License-Identifier: LGPL-2.1-or-later
// Keeping the resource of a movie being written up to date in its file, so
// that a file whose writer dies before finishing it still opens as a movie.
#include <algorithm>
#include <cstdlib>

#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/core/time_conversion.h"
#include "quicktime/movies/movie_model.h"

namespace qt {
namespace {

constexpr uint64_t kMaxPeriodMs = uint64_t(24) * 3600 * 1000;

// The reserved space holds the resource of this much media: past it the
// space moves behind the samples, twice as large (see MovieFileWriter).
constexpr uint64_t kPlannedSeconds = 300;
// What each second adds to the resource: per chunk an offset and a share of
// the sample-to-chunk entries, per video frame its size and a sync sample
// number. A host that feeds its tracks side by side makes a chunk of each
// call.
constexpr uint64_t kChunkBytes = 8;
constexpr uint64_t kFrameBytes = 8;
constexpr uint64_t kAssumedCallRate = 50;  // calls a second, for a media whose first sample has not come yet
// Media of very high rates plan for less: the space grows when needed.
constexpr uint64_t kMaxFirstSlotBytes = uint64_t(4) << 20;
// The fixed atoms of the movie and of each track with its descriptions, and the movie's name.
constexpr uint64_t kMovieBytes = 1024;
constexpr uint64_t kTrackBytes = 1024;

// Decimal seconds ("2", "0.5") in ms; false for anything else.
bool parseSeconds(const char* text, uint64_t& ms) {
  uint64_t whole = 0, fraction = 0, scale = 1000;
  const char* at = text;
  if (*at < '0' || *at > '9') return false;
  for (; *at >= '0' && *at <= '9'; ++at) {
    whole = whole * 10 + uint64_t(*at - '0');
    if (whole > kMaxPeriodMs) return false;
  }
  if (*at == '.') {
    for (++at; *at >= '0' && *at <= '9'; ++at) {
      scale /= 10;
      fraction += uint64_t(*at - '0') * scale;
    }
  }
  ms = whole * 1000 + fraction;
  return *at == '\0' && ms <= kMaxPeriodMs;
}

uint64_t resourceBytesPerSecond(const MediaRecord& media, uint64_t callsPerSecond) {
  // Sound samples all have one size, and all of them are sync samples.
  return callsPerSecond * (kChunkBytes + (media.mediaType == fourcc("soun") ? 0 : kFrameBytes));
}

// The media time written so far, in ms: that of the media furthest on.
uint64_t writtenMs(const MovieRecord& movie) {
  uint64_t written = 0;
  for (const auto& track : movie.tracks) {
    const MediaRecord* media = track->media.get();
    if (media && media->addedSamples)
      written = std::max(written, mulDiv(media->duration, 1000, usableTimeScale(media->timeScale), Rounding::down));
  }
  return written;
}

}  // namespace

uint64_t resourceUpdatePeriodMs() {
  const char* text = std::getenv("QTPLUGIN_UPDATE_SECONDS");
  uint64_t ms = 0;
  return text && parseSeconds(text, ms) ? ms : kDefaultUpdateSeconds * 1000;
}

void reserveResourceSpace(MovieRecord& movie, const MediaRecord& media, uint32_t count, uint32_t duration) {
  if (movie.updates.periodMs == 0 || movie.updates.spaceReserved || !movie.dataFile) return;
  movie.updates.spaceReserved = true;
  // The rate of the media of this first sample is known; the others' is assumed.
  uint64_t perSecond = 0;
  for (const auto& track : movie.tracks) {
    const MediaRecord* other = track->media.get();
    if (!other) continue;
    const uint64_t callsPerSecond =
        other == &media ? mulDiv(usableTimeScale(media.timeScale), 1, uint64_t(count) * duration, Rounding::up)
                        : kAssumedCallRate;
    perSecond += resourceBytesPerSecond(*other, callsPerSecond);
  }
  const uint64_t slotSize =
      std::min(kMovieBytes + kTrackBytes * movie.tracks.size() + perSecond * kPlannedSeconds, kMaxFirstSlotBytes);
  if (movie.dataFile->reserveMovieSpace(slotSize) != noErr) movie.updates.periodMs = 0;
}

void updateResource(MovieRecord& movie) {
  ResourceUpdates& updates = movie.updates;
  MovieFileWriter* file = movie.dataFile.get();
  if (updates.periodMs == 0 || !file || !file->reservesMovieSpace()) return;
  // Every sample added is in the file: the resource describes them all. The
  // samples lie in the file as they would without updates.
  const uint64_t written = writtenMs(movie);
  if (written == 0 || written < updates.nextMs) return;
  MovieAtom atom;
  if (movieAtomFor(movie, nullptr, atom) != noErr || file->updateMovie(atom) != noErr) {
    updates.periodMs = 0;
    return;
  }
  updates.nextMs = written + updates.periodMs;
}

}  // namespace qt
