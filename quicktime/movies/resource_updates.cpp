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
// What each second adds to the resource: per chunk an offset and at most one
// sample-to-chunk entry; per video frame its size and a sync sample number.
constexpr uint64_t kChunkBytes = 16;
constexpr uint64_t kFrameBytes = 8;
constexpr uint64_t kChunksPerSecond = 2;  // chunks of half a second, unless they reach their size limit
constexpr uint64_t kAssumedFrameRate = 60;  // for a video media whose first sample has not come yet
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

uint64_t resourceBytesPerSecond(const MediaRecord& media, uint64_t framesPerSecond, uint64_t bytesPerSecond) {
  const uint64_t chunks = kChunksPerSecond + bytesPerSecond / SampleTableWriter::kMaxChunkBytes;
  // Sound samples all have one size, and all of them are sync samples.
  const uint64_t frames = media.mediaType == fourcc("soun") ? 0 : framesPerSecond;
  return chunks * kChunkBytes + frames * kFrameBytes;
}

// The media time that reached the file so far, in ms: that of the media furthest on.
uint64_t writtenMs(const MovieRecord& movie) {
  uint64_t written = 0;
  for (const auto& track : movie.tracks) {
    const MediaRecord* media = track->media.get();
    if (media && media->addedSamples)
      written = std::max(written, mulDiv(media->addedSamples->writtenDuration(), 1000,
                                         usableTimeScale(media->timeScale), Rounding::down));
  }
  return written;
}

}  // namespace

uint64_t resourceUpdatePeriodMs() {
  const char* text = std::getenv("QTPLUGIN_UPDATE_SECONDS");
  uint64_t ms = 0;
  return text && parseSeconds(text, ms) ? ms : kDefaultUpdateSeconds * 1000;
}

void reserveResourceSpace(MovieRecord& movie, const MediaRecord& media, uint64_t bytes, uint32_t count,
                          uint32_t duration) {
  if (movie.updates.periodMs == 0 || movie.updates.spaceReserved || !movie.dataFile) return;
  movie.updates.spaceReserved = true;
  // The rates of the media of this first sample are known; the others' are assumed.
  const uint64_t scale = usableTimeScale(media.timeScale);
  uint64_t perSecond = 0;
  for (const auto& track : movie.tracks) {
    const MediaRecord* other = track->media.get();
    if (!other) continue;
    if (other == &media) {
      const uint64_t framesPerSecond = mulDiv(scale, 1, duration, Rounding::up);
      const uint64_t bytesPerSecond = mulDiv(bytes, scale, uint64_t(count) * duration, Rounding::up);
      perSecond += resourceBytesPerSecond(media, framesPerSecond, bytesPerSecond);
    } else {
      perSecond += resourceBytesPerSecond(*other, kAssumedFrameRate, 0);
    }
  }
  const uint64_t slotSize = kMovieBytes + kTrackBytes * movie.tracks.size() + perSecond * kPlannedSeconds;
  if (movie.dataFile->reserveMovieSpace(slotSize) != noErr) movie.updates.periodMs = 0;
}

void updateResource(MovieRecord& movie) {
  ResourceUpdates& updates = movie.updates;
  MovieFileWriter* file = movie.dataFile.get();
  if (updates.periodMs == 0 || !file || !file->reservesMovieSpace()) return;
  // The resource describes the chunks written; the samples still collected
  // for a chunk (half a second at most) come in the next update. The samples
  // lie in the file as they would without updates.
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
