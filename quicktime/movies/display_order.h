// A media's samples in the order they are shown: by decode time plus
// composition offset. Media without composition offsets show their samples in
// decode order and need no index of their own.
#pragma once

#include <cstdint>
#include <vector>

#include "quicktime/core/mac_types.h"
#include "quicktime/movies/sample_table.h"

// Where sample `sample` starts to show: its decode time plus its composition offset.
int64_t displayStart(const SampleTable& samples, uint32_t sample);

class DisplayOrder {
 public:
  // Indexes `samples`, which must outlive this object. Lack of memory throws
  // bad_alloc.
  void build(const SampleTable& samples);

  // The earliest time at or after `mediaTime` at which a sample starts to show.
  [[nodiscard]] bool startAtOrAfter(int64_t mediaTime, int64_t& start) const;
  // The sample on show at `mediaTime`, the last one to start at or before
  // it, and where its showing starts; false before the first or after the last.
  [[nodiscard]] bool sampleShownAt(int64_t mediaTime, uint32_t& sample, int64_t& start) const;
  // Whether a sample is on show at `mediaTime`.
  bool shows(int64_t mediaTime) const;
  // Where the showing that begins at `start` ends: the next sample's start, or
  // the end of the last sample.
  int64_t endOf(int64_t start) const;

 private:
  struct Entry {
    int64_t start = 0;
    uint32_t sample = 0;
  };

  const SampleTable* samples_ = nullptr;
  bool reordered_ = false;
  std::vector<Entry> entries_;  // by start, only when reordered_
};
