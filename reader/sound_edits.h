// SPDX-License-Identifier: LGPL-2.1-or-later
// The stretches of a sound track's decoded frames that its edits present, in
// movie order: silence for an empty edit, a range of decoded frames otherwise.
#pragma once

#include <cstdint>
#include <vector>

#include "quicktime/movies/movies.h"

struct SoundStretch {
  bool silent = false;
  uint64_t from = 0;    // first decoded frame shown (not for silence)
  uint64_t frames = 0;  // how many frames the stretch lasts
};

class SoundEdits {
 public:
  // Reads the edits of `track`, whose sound decodes at `rate` frames a second.
  // The media plays forwards only: an edit that would go back to frames
  // already decoded ends the list there.
  void build(Track track, uint32_t rate);
  // No edit list, or edits that show the whole media once from movie time 0:
  // the decoded frames pass as they come.
  bool showsWholeMedia() const { return wholeMedia_; }
  const std::vector<SoundStretch>& stretches() const { return stretches_; }

 private:
  bool wholeMedia_ = true;
  std::vector<SoundStretch> stretches_;
};
