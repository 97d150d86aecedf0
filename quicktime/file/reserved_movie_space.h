// SPDX-License-Identifier: LGPL-2.1-or-later
// Space before a movie's samples where its movie resource is kept up to date
// while they are written, so that a file whose writer dies still opens as a
// movie. It holds two slots of equal size that take turns, laid out as
// GStreamer's qtmux lays out its robust recording files:
//
//   'free' A (8 bytes, or covering slot A too) | slot A | 'free' B header | slot B
//
// 'free' B always covers slot B. While 'free' A is 8 bytes long, slot A is
// the visible one; while it also covers slot A and the 'free' B header, slot
// B is. A slot holds a 'moov' followed by a 'free' filler to the slot's end.
// An update writes the new 'moov' into the hidden slot and then shows it by
// rewriting the 4 size bytes of 'free' A, so that a file cut at any moment
// shows either the previous resource or the new one, never a part of one.
#pragma once

#include <cstdint>
#include <vector>

struct FileWrite {
  uint64_t offset = 0;
  std::vector<uint8_t> bytes;
};

class ReservedMovieSpace {
 public:
  ReservedMovieSpace(uint64_t offset, uint64_t slotSize) : offset_(offset), slotSize_(slotSize) {}

  uint64_t offset() const { return offset_; }
  uint64_t slotSize() const { return slotSize_; }
  uint64_t size() const { return 2 * slotSize_ + 16; }
  bool fits(uint64_t movieSize) const { return movieSize + 8 <= slotSize_; }

  // The 'free' B header, which never changes. A new space is written as
  // zeros, this header and hideWrite(); then hiddenSlotWrite and showWrite
  // may show a first movie in it.
  FileWrite slotBHeaderWrite() const;

  // `movie` and its filler, written into the slot that is hidden now.
  FileWrite hiddenSlotWrite(const std::vector<uint8_t>& movie) const;
  // The size of 'free' A that shows the slot hiddenSlotWrite wrote; the slots
  // then trade places.
  FileWrite showWrite();
  // The size of 'free' A that hides both slots: the whole space is free.
  FileWrite hideWrite() const;

 private:
  uint64_t hiddenSlotOffset() const;

  uint64_t offset_;
  uint64_t slotSize_;
  bool slotAVisible_ = false;
};
