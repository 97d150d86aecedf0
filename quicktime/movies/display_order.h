// SPDX-License-Identifier: LGPL-2.1-or-later
// A media's samples in the order they are shown: by decode time plus
// composition offset. Kept as runs of evenly spaced display starts, each
// sample showing until the next one of its run starts, so that its size
// follows the sample tables' runs, not the samples.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "quicktime/core/mac_types.h"
#include "quicktime/movies/sample_table.h"

// Where sample `sample` starts to show: its decode time plus its composition offset.
int64_t displayStart(const SampleTable& samples, uint32_t sample);

class DisplayOrder {
 public:
  // Indexes the display starts of `samples`. A sample of no duration never
  // shows; of samples that start to show at the same time the later one in
  // decode order is the one on show. invalidSampleTable, leaving an order
  // without samples, when the composition offsets interleave the samples so
  // finely that the index would grow with the samples rather than with the
  // tables (no stream's reordering does). `samples` must outlive the order.
  // May throw std::bad_alloc.
  [[nodiscard]] OSErr build(const SampleTable& samples);

  // The earliest time at or after `mediaTime` at which a sample starts to show.
  [[nodiscard]] bool startAtOrAfter(int64_t mediaTime, int64_t& start) const;
  // The sample on show at `mediaTime`, the last one to start at or before
  // it, and where its showing starts; false before the first or after the last.
  [[nodiscard]] bool sampleShownAt(int64_t mediaTime, uint32_t& sample, int64_t& start) const;
  // Whether a sample is on show at `mediaTime`.
  bool shows(int64_t mediaTime) const;
  // The next display start after `mediaTime`, or the end of the last sample.
  int64_t endOf(int64_t mediaTime) const;
  // The first display start; false without samples.
  [[nodiscard]] bool firstStart(int64_t& start) const;
  // Where the last sample to show stops showing; 0 without samples.
  int64_t lastEnd() const;

  // Calls visit(first, step, count) for the display starts in (after, upTo],
  // in order, as runs: first, first + step, ... count of them, step > 0.
  template <class Visit>
  void forEachRun(int64_t after, int64_t upTo, Visit visit) const {
    for (auto run = firstRunEndingAfter(after); run != runs_.end() && run->start <= upTo; ++run) {
      const int64_t skipped = run->start > after ? 0 : (after - run->start) / run->step + 1;
      const int64_t inRange = std::min<int64_t>(run->count, (upTo - run->start) / run->step + 1);
      if (inRange > skipped) visit(run->start + skipped * run->step, run->step, uint64_t(inRange - skipped));
    }
  }

  size_t runCount() const { return runs_.size(); }

 private:
  struct Run {
    int64_t start = 0;
    int64_t step = 0;  // also each sample's time on show
    uint32_t count = 0;

    int64_t last() const { return start + int64_t(count - 1) * step; }
  };

  // Samples consecutive in decode order and in display order: the order's
  // steps, in display order, each taking `count` samples from `firstSample`.
  struct Piece {
    uint32_t firstSample = 0;
    uint32_t count = 0;
  };

  // The first run whose last start is after `mediaTime`.
  std::vector<Run>::const_iterator firstRunEndingAfter(int64_t mediaTime) const;
  void append(int64_t start, int64_t step, uint32_t count);

  const SampleTable* samples_ = nullptr;
  std::vector<Run> runs_;  // by start; the runs' starts do not interleave
  std::vector<Piece> pieces_;
};
