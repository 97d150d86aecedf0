// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/movies/display_order.h"

#include <iterator>
#include <limits>
#include <optional>
#include <queue>

#include "quicktime/core/result_codes.h"

namespace {

// Samples of one duration and one composition offset, consecutive in decode
// order: their display starts are evenly spaced. Merged in display order,
// `next` is the first start not yet placed.
struct Cursor {
  int64_t next = 0;
  int64_t step = 0;
  uint32_t left = 0;
  uint32_t sample = 0;  // the decode number of the sample that starts at `next`

  void advance(uint32_t count) {
    next += int64_t(count) * step;
    left -= count;
    sample += count;
  }
};

// The earliest start first; of equal starts the later sample first.
struct LaterInOrder {
  bool operator()(const Cursor& a, const Cursor& b) const {
    return a.next != b.next ? a.next > b.next : a.sample < b.sample;
  }
};

// The segments of a table in decode order, as cursors, with the earliest
// start that any segment not yet taken may have: decode times only grow, and
// no offset is below the table's smallest.
class Segments {
 public:
  explicit Segments(const SampleTable& samples)
      : segments_(samples), minimumOffset_(samples.minimumCompositionOffset()) {
    advance();
  }

  bool done() const { return !next_; }
  const Cursor& peek() const { return *next_; }
  int64_t earliestStart() const { return next_ ? earliest_ : std::numeric_limits<int64_t>::max(); }
  uint64_t taken() const { return taken_; }
  void advance() {
    next_.reset();
    SampleTable::TimingSegment s;
    while (!next_ && segments_.next(s)) {
      if (s.duration == 0) continue;  // a sample of no duration never shows
      next_ = Cursor{int64_t(s.firstTime) + s.offset, int64_t(s.duration), s.count, s.firstSample};
      earliest_ = int64_t(s.firstTime) + minimumOffset_;
      ++taken_;
    }
  }

 private:
  SampleTable::TimingSegments segments_;
  int64_t minimumOffset_;
  std::optional<Cursor> next_;
  int64_t earliest_ = 0;
  uint64_t taken_ = 0;
};

}  // namespace

int64_t displayStart(const SampleTable& samples, uint32_t sample) {
  return int64_t(samples.sampleTime(sample)) + samples.compositionOffset(sample);
}

// Merges the segments' starts like sorted lists, placing at once every start
// of one segment that comes before any other's: a segment that no other
// interleaves costs one step, whatever its length. Segments join the merge
// in decode order, once they may start before the earliest one in it, so the
// merge holds only the segments that reordering interleaves.
OSErr DisplayOrder::build(const SampleTable& samples) {
  *this = DisplayOrder();
  samples_ = &samples;
  // Most segments make one piece, as samples reordered one at a time do.
  pieces_.reserve(samples.timingSegmentBound());
  Segments pending(samples);
  uint64_t steps = 0;
  std::priority_queue<Cursor, std::vector<Cursor>, LaterInOrder> active;
  while (!pending.done() || !active.empty()) {
    while (!pending.done() && (active.empty() || pending.earliestStart() <= active.top().next)) {
      active.push(pending.peek());
      pending.advance();
    }
    // Streams reorder a few samples at a time, so merging takes about one step
    // per segment; a budget far above that bounds what a crafted table costs.
    if (++steps > 32 * pending.taken() + 65536) {
      *this = DisplayOrder();
      return invalidSampleTable;
    }
    Cursor current = active.top();
    active.pop();
    int64_t nextOther = pending.earliestStart();
    if (!active.empty()) nextOther = std::min(nextOther, active.top().next);
    uint32_t placed = current.left;
    if (nextOther == current.next) {
      placed = 1;
      // The same start from earlier samples: the later sample hides them.
      while (!active.empty() && active.top().next == current.next) {
        Cursor hidden = active.top();
        active.pop();
        hidden.advance(1);
        if (hidden.left > 0) active.push(hidden);
      }
    } else if (nextOther != std::numeric_limits<int64_t>::max()) {
      const int64_t before = (nextOther - current.next + current.step - 1) / current.step;
      placed = uint32_t(std::min<int64_t>(current.left, before));
    }
    append(current.next, current.step, placed);
    pieces_.push_back({current.sample, placed});
    current.advance(placed);
    if (current.left > 0) active.push(current);
  }
  return noErr;
}

void DisplayOrder::append(int64_t start, int64_t step, uint32_t count) {
  if (!runs_.empty()) {
    Run& last = runs_.back();
    if (last.step == step && last.start + int64_t(last.count) * step == start) {
      last.count += count;
      return;
    }
  }
  runs_.push_back({start, step, count});
}

std::vector<DisplayOrder::Run>::const_iterator DisplayOrder::firstRunEndingAfter(int64_t mediaTime) const {
  return std::partition_point(runs_.begin(), runs_.end(), [mediaTime](const Run& r) { return r.last() <= mediaTime; });
}

bool DisplayOrder::startAtOrAfter(int64_t mediaTime, int64_t& start) const {
  if (mediaTime == std::numeric_limits<int64_t>::min()) return firstStart(start);
  const auto run = firstRunEndingAfter(mediaTime - 1);
  if (run == runs_.end()) return false;
  const int64_t into = mediaTime <= run->start ? 0 : (mediaTime - run->start + run->step - 1) / run->step;
  start = run->start + into * run->step;
  return true;
}

bool DisplayOrder::sampleShownAt(int64_t mediaTime, uint32_t& sample, int64_t& start) const {
  // A piece's samples start where the first one does, one duration apart.
  const auto startOf = [this](const Piece& piece) { return displayStart(*samples_, piece.firstSample); };
  const auto after = std::partition_point(pieces_.begin(), pieces_.end(),
                                          [&](const Piece& piece) { return startOf(piece) <= mediaTime; });
  if (after == pieces_.begin()) return false;
  const Piece& piece = *std::prev(after);
  const int64_t first = startOf(piece);
  const int64_t step = samples_->sampleDuration(piece.firstSample);
  const int64_t into = std::min<int64_t>(piece.count - 1, (mediaTime - first) / step);
  if (after == pieces_.end() && mediaTime >= first + (into + 1) * step) return false;
  sample = piece.firstSample + uint32_t(into);
  start = first + into * step;
  return true;
}

bool DisplayOrder::shows(int64_t mediaTime) const {
  const auto after = std::partition_point(runs_.begin(), runs_.end(),
                                          [mediaTime](const Run& r) { return r.start <= mediaTime; });
  if (after == runs_.begin()) return false;
  const Run& run = *std::prev(after);
  const int64_t into = std::min<int64_t>(run.count - 1, (mediaTime - run.start) / run.step);
  return mediaTime < run.start + (into + 1) * run.step;
}

int64_t DisplayOrder::endOf(int64_t mediaTime) const {
  if (runs_.empty()) return mediaTime;
  const auto run = firstRunEndingAfter(mediaTime);
  if (run == runs_.end()) return std::max(mediaTime, runs_.back().last() + runs_.back().step);
  const int64_t into = mediaTime < run->start ? 0 : (mediaTime - run->start) / run->step + 1;
  return run->start + into * run->step;
}

bool DisplayOrder::firstStart(int64_t& start) const {
  if (runs_.empty()) return false;
  start = runs_.front().start;
  return true;
}

int64_t DisplayOrder::lastEnd() const { return runs_.empty() ? 0 : runs_.back().last() + runs_.back().step; }
