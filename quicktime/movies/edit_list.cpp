// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/movies/edit_list.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "quicktime/core/time_conversion.h"

namespace {

// The ceiling on every movie and media time here, so that a uint64_t kept within it converts to
// int64_t unchanged.
constexpr uint64_t kMaxTime = uint64_t(std::numeric_limits<int64_t>::max());

// Zero passes through and marks a dwell, so code that divides by this rate must rule a dwell out
// first.
uint64_t playedRate(Fixed rate) { return rate < 0 ? uint64_t(kFixedOne) : uint64_t(rate); }

}  // namespace

void EditList::build(const std::optional<EditListAtom>& editList, TimeScale movieTimeScale,
                     TimeScale mediaTimeScale, uint64_t mediaDuration, int64_t displayEnd) {
  *this = EditList();
  // Filled aside and moved in at the end, so that an exception while it grows leaves the cleared
  // object rather than half a list.
  EditList list;
  list.movieScale_ = qt::usableTimeScale(movieTimeScale);
  list.mediaScale_ = qt::usableTimeScale(mediaTimeScale);
  if (editList && !editList->entries.empty()) {
    list.edits_.reserve(editList->entries.size());
    // The first edit that does not fit ends the list, even if a later one is shorter, which keeps
    // the kept edits without gaps.
    for (const EditListEntry& entry : editList->entries)
      if (!list.append(entry)) break;
  } else {
    // A negative end counts as 0 before the cast, which would otherwise turn it into a huge
    // duration.
    const uint64_t shown = std::max(mediaDuration, uint64_t(std::max<int64_t>(displayEnd, 0)));
    const uint64_t duration = qt::convertTime(shown, mediaTimeScale, movieTimeScale, qt::Rounding::up);
    // One edit up to INT64_MAX fits.
    (void)list.append({std::min(duration, kMaxTime), 0, kFixedOne});
  }
  *this = std::move(list);
}

bool EditList::append(const EditListEntry& entry) {
  // Compared by subtraction because the sum could wrap; duration_ never exceeds kMaxTime, so the
  // difference cannot.
  if (entry.segmentDuration > kMaxTime - duration_) return false;
  // Each edit starts at the running total, so starts begin at 0 and never decrease, as the binary
  // search in editAt needs.
  edits_.push_back({duration_, entry.segmentDuration, entry.mediaTime < 0 ? -1 : entry.mediaTime, entry.mediaRate});
  duration_ += entry.segmentDuration;
  return true;
}

uint64_t EditList::duration() const { return duration_; }

const std::vector<Edit>& EditList::edits() const { return edits_; }

bool EditList::editAt(int64_t movieTime, size_t& index) const {
  if (movieTime < 0 || uint64_t(movieTime) >= duration()) return false;
  // Edits of no duration share their start with the next edit; this picks the next one.
  const auto after = std::upper_bound(edits_.begin(), edits_.end(), uint64_t(movieTime),
                                      [](uint64_t time, const Edit& edit) { return time < edit.movieStart; });
  // An edit precedes `after`, since the first starts at 0. With starts 0, 100, 100 and durations
  // 100, 0, 50, time 100 gives index 2.
  index = size_t(std::prev(after) - edits_.begin());
  return true;
}

bool EditList::mediaTimeAt(int64_t movieTime, int64_t& mediaTime) const {
  size_t index = 0;
  if (!editAt(movieTime, index) || edits_[index].mediaTime < 0) return false;
  const Edit& edit = edits_[index];
  const uint64_t intoEdit = uint64_t(movieTime) - edit.movieStart;
  // Scale and rate go into one division, so rounding happens once. A dwell's rate of 0 yields 0,
  // which holds its media time.
  const uint64_t intoMedia =
      qt::mulDiv(intoEdit, mediaScale_ * playedRate(edit.rate), movieScale_ * kFixedOne, qt::Rounding::down);
  mediaTime = int64_t(std::min(intoMedia, kMaxTime - uint64_t(edit.mediaTime))) + edit.mediaTime;
  return true;
}

bool EditList::movieTimeOf(size_t index, int64_t mediaTime, int64_t& movieTime) const {
  if (index >= edits_.size()) return false;
  const Edit& edit = edits_[index];
  if (edit.mediaTime < 0 || mediaTime < edit.mediaTime) return false;
  const uint64_t rate = playedRate(edit.rate);
  const uint64_t intoMedia = uint64_t(mediaTime - edit.mediaTime);
  // A dwell reaches only its own media time, and at once.
  if (rate == 0 && intoMedia != 0) return false;
  const uint64_t intoEdit = rate == 0 ? 0 : movieOffset(index, intoMedia);
  // Rounding up can land on the edit's end, which lies outside its half-open interval.
  if (intoEdit >= edit.duration) return false;
  movieTime = int64_t(edit.movieStart + intoEdit);
  return true;
}

bool EditList::dwells(size_t index) const { return playedRate(edits_[index].rate) == 0; }

uint64_t EditList::movieOffset(size_t index, uint64_t intoMedia) const {
  return qt::mulDiv(intoMedia, movieScale_ * kFixedOne, mediaScale_ * playedRate(edits_[index].rate), qt::Rounding::up);
}

// The largest media step whose movie offset stays below the edit's duration:
// ceil(x · movie / media) < duration exactly when x · movie <= (duration - 1) · media.
uint64_t EditList::mediaReach(size_t index) const {
  const Edit& edit = edits_[index];
  if (edit.duration == 0) return 0;
  // At rate 1.0, movie scale 600, media scale 1000 and duration 3, this gives 2 * 1000 / 600, so
  // 3: media offset 3 rounds up to movie offset 2, but 4 rounds up to 3, the end.
  return qt::mulDiv(edit.duration - 1, mediaScale_ * playedRate(edit.rate), movieScale_ * kFixedOne,
                    qt::Rounding::down);
}

bool EditList::separates(size_t index, uint64_t mediaStep) const {
  // Offsets a whole movie unit apart always round up differently. At scales 600 and 30000 a step
  // of 50 passes; 49 does not, as offsets 1 and 50 both give 1.
  return qt::mulDiv(mediaStep, movieScale_ * kFixedOne, mediaScale_ * playedRate(edits_[index].rate),
                    qt::Rounding::down) >= 1;
}

uint64_t EditList::presentationTime(size_t index, int64_t mediaTime, uint64_t perSecond) const {
  const Edit& edit = edits_[index];
  const qt::Ratio start{edit.movieStart, perSecond, movieScale_};
  if (mediaTime <= edit.mediaTime) return qt::roundedSum(start, {});
  // Rounded from the summed movie time, as the next edit's start is, so neighbouring edits meet
  // exactly.
  const uint64_t end = qt::roundedSum({edit.movieStart + edit.duration, perSecond, movieScale_}, {});
  if (dwells(index)) return end;
  const qt::Ratio intoMedia{uint64_t(mediaTime - edit.mediaTime), perSecond * kFixedOne,
                            mediaScale_ * playedRate(edit.rate)};
  return std::min(end, qt::roundedSum(start, intoMedia));
}
