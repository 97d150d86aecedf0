// SPDX-License-Identifier: LGPL-2.1-or-later
// One stream of our decode pass against the same stream of ffmpeg's, both as
// framemd5 checksums: the number of frames or samples, their times, and the
// checksums of the pictures or sound blocks, index by index.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/qtplug/framemd5.h"

struct StreamComparison {
  bool video = true;
  int64_t units = 0, ffmpegUnits = 0;      // frames, or sound blocks
  int64_t samples = 0, ffmpegSamples = 0;  // sound: the blocks' durations added up
  int64_t firstTimeDiffering = -1;         // index into both; -1: none
  int64_t agreeing = 0;                    // checksums equal at the same index
  int64_t firstChecksumDiffering = -1;

  bool agrees() const;
  // "video: 24 frames vs 25, ..." or "sound: checksums differ from block 12 of 13 (11 agree)", counted
  // from 1; empty when the stream agrees.
  std::string differences() const;
  nlohmann::json json() const;
};

// A missing stream (null) compares as one without units.
StreamComparison compareStreams(bool video, const FrameMd5Stream* ours, const FrameMd5Stream* ffmpeg);
