// SPDX-License-Identifier: LGPL-2.1-or-later
// Opens a movie from arbitrary bytes through the Movie Toolbox, as a file
// would be opened, and walks what it made: every track, its edits and the
// sample table look-ups at both ends of the media.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "quicktime/core/result_codes.h"
#include "quicktime/file/movie_resource.h"
#include "quicktime/movies/movie_model.h"

namespace {

void walkSamples(const SampleTable& samples) {
  const uint32_t count = samples.sampleCount();
  for (const uint32_t sample : {0u, count / 2, count ? count - 1 : 0u}) {
    SampleLocation location;
    (void)samples.locate(sample, location);
    (void)samples.syncSampleAtOrBefore(sample);
    uint32_t found = 0;
    (void)samples.sampleAtTime(int64_t(samples.sampleTime(sample)), found);
    (void)samples.nextSyncSample(sample, found);
  }
}

void walkTrack(Track track) {
  int64_t mediaTime = 0;
  const int64_t end = int64_t(GetTrackDuration(track));
  for (const int64_t movieTime : {int64_t(0), end / 2, end - 1})
    (void)track->edits.mediaTimeAt(movieTime, mediaTime);
  if (Media media = GetTrackMedia(track)) walkSamples(media->samples);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto file = std::make_shared<MemorySource>(std::vector<uint8_t>(data, data + size));
  MovieAtom atoms;
  if (readMovieResource(*file, atoms) != noErr) return 0;
  const std::unique_ptr<MovieRecord> movie = qt::buildMovie(atoms, file);
  for (long i = 1; i <= GetMovieTrackCount(movie.get()); ++i) walkTrack(GetMovieIndTrack(movie.get(), i));
  return 0;
}
