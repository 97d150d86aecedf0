// SPDX-License-Identifier: LGPL-2.1-or-later
// Movies that are well formed but claim a great deal: many frames of one byte
// each (the most a file may claim is 64 samples per byte), edits that replay
// them, composition offsets over all of them, many tracks. The tests read them
// at full size; the fuzzers start from smaller ones.
#pragma once

#include <cstdint>
#include <vector>

namespace claims {

// `frames` one-byte video frames of one unit at 600, whose bytes the file
// does not hold, in a file just large enough for the bound; `tracks` of them.
std::vector<uint8_t> manyFrames(uint32_t frames, uint32_t tracks = 1);
// The same frames, played `edits` times over by an edit list.
std::vector<uint8_t> replayingEdits(uint32_t frames, uint32_t edits);
// 3 × `groups` + 1 frames reordered as I P B B P B B ..., shown in order from 1.
std::vector<uint8_t> bFrameOffsets(uint32_t groups);
// The first of the frames shown after all the others.
std::vector<uint8_t> oneFrameShownLast(uint32_t frames);
// A compressed movie of `tracks` tracks, tiny timecode tracks but for two
// videos: the second track (10 frames a second) and the last (20 a second).
std::vector<uint8_t> manyTracks(uint32_t tracks);

}  // namespace claims
