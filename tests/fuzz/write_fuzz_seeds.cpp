// SPDX-License-Identifier: LGPL-2.1-or-later
// Writes movies that claim a great deal, at sizes the fuzzers take, into the
// folder given: a slow unit or a large allocation from them is a finding.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/claiming_movies.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_fuzz_seeds FOLDER\n");
    return 2;
  }
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } seeds[] = {
      {"claims_frames.mov", claims::manyFrames(1u << 16)},
      {"claims_frames_in_tracks.mov", claims::manyFrames(1u << 14, 8)},
      {"claims_replaying_edits.mov", claims::replayingEdits(1u << 14, 1000)},
      {"claims_b_frames.mov", claims::bFrameOffsets(600)},
      {"claims_frame_shown_last.mov", claims::oneFrameShownLast(1u << 16)},
      {"claims_tracks.mov", claims::manyTracks(1000)},
  };
  for (const auto& seed : seeds) {
    std::ofstream out(std::string(argv[1]) + "/" + seed.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "write_fuzz_seeds: cannot write %s\n", seed.name);
      return 1;
    }
  }
  return 0;
}
