// SPDX-License-Identifier: LGPL-2.1-or-later
// A track's edit list: which stretches of its media play at which movie times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "quicktime/core/mac_types.h"
#include "quicktime/file/movie_atoms.h"

struct Edit {
  uint64_t movieStart = 0;  // movie time scale
  uint64_t duration = 0;    // movie time scale
  int64_t mediaTime = -1;   // media time scale; negative: an empty edit, which shows nothing
  Fixed rate = kFixedOne;   // as stored; see EditList for how rates play
};

// Rates: 1.0 plays the media at its own speed; 0 shows `mediaTime` for the
// whole edit (a dwell); another positive rate plays the media that much faster
// (0.5: half speed). The file format does not allow negative rates; they play
// as 1.0, as in FFmpeg, which ignores edit rates.
// Movie times are rounded down to media times, so the movie time at which a
// media time is shown is rounded up.
class EditList {
 public:
  // Without an edit list (or with one of no entries, as FFmpeg reads it) the
  // whole media plays once, media time 0 at movie time 0, so that each sample
  // shows at its composition time, as the atoms say; it lasts the media's
  // duration or up to `displayEnd`, where its last sample stops showing, if
  // that is later (samples that show later than they decode show whole), in
  // movie time rounded up. Negative media times are empty edits. Edits that
  // would end past INT64_MAX are dropped. A time scale of 0 or less counts as
  // 1. Lack of memory throws bad_alloc and leaves no edits.
  void build(const std::optional<EditListAtom>& editList, TimeScale movieTimeScale, TimeScale mediaTimeScale,
             uint64_t mediaDuration, int64_t displayEnd = 0);

  uint64_t duration() const;  // movie time scale
  const std::vector<Edit>& edits() const;

  // The edit whose movie interval [start, start + duration) holds `movieTime`, empty edits included.
  [[nodiscard]] bool editAt(int64_t movieTime, size_t& index) const;
  // The media time shown at `movieTime`; false in an empty edit, before 0 or at or past the end.
  [[nodiscard]] bool mediaTimeAt(int64_t movieTime, int64_t& mediaTime) const;
  // The first movie time within edit `index` at which its media reaches `mediaTime`;
  // false for an empty edit or when `mediaTime` is before the edit's media or not reached in it.
  [[nodiscard]] bool movieTimeOf(size_t index, int64_t mediaTime, int64_t& movieTime) const;

  // Where media time `mediaTime` shows in edit `index`, which plays its media,
  // in units of 1 / `perSecond` s (at most 2^32 a second), rounded once to the
  // nearest: the edit's start plus the media's own time from the edit's media
  // time, not rounded to the movie's scale; the edit's start for a time
  // before its media time, its end for one it does not reach (a dwell reaches
  // only its own).
  uint64_t presentationTime(size_t index, int64_t mediaTime, uint64_t perSecond) const;

  // For an edit that plays (not empty, not a dwell): the movie time from its
  // start at which it reaches `intoMedia` units into its media, rounded up;
  bool dwells(size_t index) const;
  uint64_t movieOffset(size_t index, uint64_t intoMedia) const;
  // the furthest its media reaches before it ends;
  uint64_t mediaReach(size_t index) const;
  // and whether media times `mediaStep` apart reach it at different movie times.
  bool separates(size_t index, uint64_t mediaStep) const;

 private:
  [[nodiscard]] bool append(const EditListEntry& entry);  // false when it would end past INT64_MAX

  std::vector<Edit> edits_;
  uint64_t duration_ = 0;
  uint64_t movieScale_ = 1;
  uint64_t mediaScale_ = 1;
};
