#include "quicktime/movies/display_order.h"

#include <algorithm>

// Decode times are sums of 32-bit durations; keeping them below 2^62 leaves
// room to add a composition offset.
int64_t displayStart(const SampleTable& samples, uint32_t sample) {
  constexpr uint64_t kLimit = uint64_t(1) << 62;
  return int64_t(std::min(samples.sampleTime(sample), kLimit)) + samples.compositionOffset(sample);
}

void DisplayOrder::build(const SampleTable& samples) {
  *this = DisplayOrder();
  samples_ = &samples;
  if (!samples.hasCompositionOffsets()) return;
  const uint32_t count = samples.sampleCount();
  entries_.reserve(count);
  for (uint32_t sample = 0; sample < count; ++sample)
    entries_.push_back({displayStart(samples, sample), sample});
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.start < b.start; });
  reordered_ = true;
}

bool DisplayOrder::startAtOrAfter(int64_t mediaTime, int64_t& start) const {
  if (!samples_ || samples_->sampleCount() == 0) return false;
  if (reordered_) {
    const auto found = std::lower_bound(entries_.begin(), entries_.end(), mediaTime,
                                        [](const Entry& e, int64_t time) { return e.start < time; });
    if (found == entries_.end()) return false;
    start = found->start;
    return true;
  }
  if (samples_->totalDuration() == 0) return false;
  if (mediaTime <= 0) {
    start = 0;
    return true;
  }
  uint32_t sample = 0;
  if (!samples_->sampleAtTime(mediaTime, sample)) return false;
  const uint64_t own = samples_->sampleTime(sample);
  const uint64_t next = own == uint64_t(mediaTime) ? own : samples_->sampleTime(sample + 1);
  if (next >= samples_->totalDuration()) return false;
  start = int64_t(next);
  return true;
}

bool DisplayOrder::sampleShownAt(int64_t mediaTime, uint32_t& sample, int64_t& start) const {
  if (!samples_ || samples_->sampleCount() == 0) return false;
  if (!reordered_) {
    if (!samples_->sampleAtTime(mediaTime, sample)) return false;
    start = int64_t(samples_->sampleTime(sample));
    return true;
  }
  const auto after = std::upper_bound(entries_.begin(), entries_.end(), mediaTime,
                                      [](int64_t time, const Entry& e) { return time < e.start; });
  if (after == entries_.begin()) return false;
  const Entry& shown = *std::prev(after);
  if (after == entries_.end() && mediaTime >= shown.start + int64_t(samples_->sampleDuration(shown.sample)))
    return false;
  sample = shown.sample;
  start = shown.start;
  return true;
}

bool DisplayOrder::shows(int64_t mediaTime) const {
  if (!samples_ || samples_->sampleCount() == 0) return false;
  if (!reordered_) return mediaTime >= 0 && uint64_t(mediaTime) < samples_->totalDuration();
  const auto after = std::upper_bound(entries_.begin(), entries_.end(), mediaTime,
                                      [](int64_t time, const Entry& e) { return time < e.start; });
  if (after == entries_.begin()) return false;
  const Entry& last = *std::prev(after);
  return mediaTime < last.start + int64_t(samples_->sampleDuration(last.sample));
}

int64_t DisplayOrder::endOf(int64_t start) const {
  if (!reordered_) {
    uint32_t sample = 0;
    if (!samples_ || !samples_->sampleAtTime(start, sample)) return start;
    return int64_t(samples_->sampleTime(sample + 1));
  }
  const auto after = std::upper_bound(entries_.begin(), entries_.end(), start,
                                      [](int64_t time, const Entry& e) { return time < e.start; });
  if (after == entries_.begin()) return start;
  if (after != entries_.end()) return after->start;
  const Entry& last = *std::prev(after);
  return last.start + int64_t(samples_->sampleDuration(last.sample));
}
