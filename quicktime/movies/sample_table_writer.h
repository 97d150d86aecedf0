// SPDX-License-Identifier: LGPL-2.1-or-later
// The sample table of a media being written: samples go to the movie file in
// chunks, and the tables that describe them grow as they arrive.
#pragma once

#include <cstdint>
#include <vector>

#include "quicktime/core/mac_types.h"
#include "quicktime/file/movie_file_writer.h"
#include "quicktime/file/sample_table_atoms.h"

// Each sample goes to the file in the call that adds it, so that a write that
// fails fails that call and no sample that was accepted can be lost later.
// Samples that follow each other in the file form a chunk, of about half a
// second of the media's time at most (and at most kMaxChunkBytes, a larger
// sample being a chunk of its own). Media that the host feeds side by side
// therefore alternate in the file as the host feeds them, and a player
// reading them together never seeks further than that.
class SampleTableWriter {
 public:
  static constexpr size_t kMaxChunkBytes = size_t(1) << 20;

  // Half a second, rounded up to whole units.
  explicit SampleTableWriter(TimeScale timeScale) : chunkDuration_(timeScale > 1 ? (uint64_t(timeScale) + 1) / 2 : 1) {}

  // Writes `count` samples of `bytes` bytes in all, each lasting `duration`,
  // described by description `descriptionIndex` (from 1). Each sample has
  // bytes / count bytes when that divides evenly; otherwise (compressed sound,
  // whose samples are the frames it decodes to) each is counted as one byte,
  // as QuickTime counts them. paramErr when the counts do not fit the tables;
  // the file's error when the bytes could not be written, and then nothing is
  // added: a later call may still succeed.
  [[nodiscard]] OSErr add(MovieFileWriter& file, const uint8_t* data, uint32_t bytes, uint32_t count,
                          uint32_t duration, uint32_t descriptionIndex, bool sync);

  uint64_t duration() const { return duration_; }
  uint32_t sampleCount() const { return sampleCount_; }
  // stts, stss (only when some sample is not a sync sample), stsc, stsz, and
  // stco, or co64 when a chunk starts past 4 GiB.
  void fillTables(SampleTableAtom& table) const;

 private:
  // The chunk that the next sample may continue.
  struct OpenChunk {
    uint64_t offset = 0;
    uint64_t bytes = 0;
    uint32_t samples = 0;
    uint64_t duration = 0;
    uint32_t descriptionIndex = 0;
  };
  [[nodiscard]] bool continuesChunk(uint64_t offset, uint32_t bytes, uint32_t descriptionIndex) const;
  void closeChunk();
  void recordSamples(uint32_t count, uint32_t size, uint32_t duration, bool sync);

  uint64_t chunkDuration_;
  OpenChunk open_;
  uint32_t sampleCount_ = 0;
  uint64_t duration_ = 0;
  std::vector<TimeToSampleEntry> times_;
  uint32_t constantSize_ = 0;  // while every sample has the same size
  bool sizesVary_ = false;
  std::vector<uint32_t> sizes_;  // once they vary
  std::vector<uint32_t> syncSamples_;  // 1-based, once some sample is not a sync sample
  bool allSync_ = true;
  std::vector<SampleToChunkEntry> chunkRuns_;  // of the chunks before the open one
  std::vector<uint64_t> chunkOffsets_;
};
