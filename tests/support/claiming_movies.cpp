// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tests/support/claiming_movies.h"

#include "tests/support/atom_bytes.h"
#include "tests/support/test_movie.h"

namespace claims {
namespace {

// Builds movies whose sample tables promise far more than the file stores. Each starts from a
// track of one-unit frames whose sample bytes are left out, gains edits or composition offsets,
// and is then padded and serialized by claiming(). manyTracks goes another way, with ordinary
// tracks in a compressed movie.
testmovie::Track frames(uint32_t count) {
  testmovie::Track track = testmovie::video(600, count, 1);
  track.storeSamples = false;
  return track;
}

// The tracks in a file padded to hold what one of them claims.
std::vector<uint8_t> claiming(std::vector<testmovie::Track> tracks) {
  testmovie::Movie layout;
  // One byte of padding for every 64 samples, so 6400 frames add 100. Only the first track is
  // measured.
  for (const TimeToSampleEntry& run : tracks.front().durations) layout.padding += run.sampleCount / 64;
  layout.tracks = std::move(tracks);
  return testmovie::bytes(layout);
}

}  // namespace

std::vector<uint8_t> manyFrames(uint32_t count, uint32_t tracks) {
  return claiming(std::vector<testmovie::Track>(tracks, frames(count)));
}

std::vector<uint8_t> replayingEdits(uint32_t count, uint32_t edits) {
  testmovie::Track track = frames(count);
  track.edits = std::vector<EditListEntry>(edits, EditListEntry{count, 0, kFixedOne});
  return claiming({track});
}

std::vector<uint8_t> bFrameOffsets(uint32_t groups) {
  testmovie::Track track = frames(3 * groups + 1);
  track.compositionOffsets = {{1, 1}};
  // Decode times 1, 2, 3 become 4, 2, 3: the P frame moves behind its two B frames, and the next
  // group continues at 7, 5, 6.
  for (uint32_t group = 0; group < groups; ++group)
    track.compositionOffsets.insert(track.compositionOffsets.end(), {{1, 3}, {2, 0}});
  return claiming({track});
}

std::vector<uint8_t> oneFrameShownLast(uint32_t count) {
  testmovie::Track track = frames(count);
  track.compositionOffsets = {{1, int32_t(count)}, {count - 1, 0}};
  return claiming({track});
}

std::vector<uint8_t> manyTracks(uint32_t tracks) {
  testmovie::Movie layout;
  layout.tracks.assign(tracks, testmovie::timecode(600, 600));
  // Needs at least three tracks for both videos to remain. Frames of 60 units at 600 give 10 a
  // second, those of 30 give 20.
  layout.tracks[1] = testmovie::video(600, 10, 60);
  layout.tracks.back() = testmovie::video(600, 20, 30, 320, 240);
  return testatoms::withCompressedMovie(testmovie::bytes(layout));
}

}  // namespace claims
