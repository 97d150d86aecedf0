// SPDX-License-Identifier: LGPL-2.1-or-later
// Feeds arbitrary bytes to the movie resource reader as a file would, then to
// the sample description parsers. A movie that was read must write, and what
// it writes must read back to the same bytes. Any input that fails here
// becomes a test case.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "quicktime/core/result_codes.h"
#include "quicktime/file/atom_buffer.h"
#include "quicktime/file/fourcc.h"
#include "quicktime/file/movie_resource.h"

namespace {

std::vector<uint8_t> written(MovieAtom& movie) {
  AtomWriter writer;
  if (!writeAtom(movie, writer))
    __builtin_trap();
  return writer.take();
}

std::optional<AtomReader> extension(const std::vector<uint8_t>& atoms, FourCharCode type) {
  return findExtensionAtom(AtomReader(atoms.data(), atoms.size()), type);
}

void parseDescriptions(const MovieAtom& movie) {
  for (const TrackAtom& track : movie.tracks) {
    if (!track.media || !track.media->information)
      continue;
    for (const SampleDescriptionEntry& entry : track.media->information->sampleTable.sampleDescription.entries) {
      VideoSampleEntry video;
      if (parseVideoSampleEntry(entry, video))
        (void)extension(video.extensions, fourcc("avcC"));
      SoundSampleEntry sound;
      if (parseSoundSampleEntry(entry, sound)) {
        const auto wave = extension(sound.extensions, atomtype::kWave);
        if (wave)
          (void)findExtensionAtom(*wave, atomtype::kEndianness);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MovieAtom movie;
  if (readMovieResource(MemorySource(std::vector<uint8_t>(data, data + size)), movie) != noErr)
    return 0;
  parseDescriptions(movie);
  const std::vector<uint8_t> bytes = written(movie);
  MovieAtom back;
  if (parseMovieAtom(bytes.data(), bytes.size(), back) != noErr || written(back) != bytes)
    __builtin_trap();
  return 0;
}
