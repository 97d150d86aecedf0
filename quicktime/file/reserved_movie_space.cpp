// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/file/reserved_movie_space.h"

#include "quicktime/file/atom_writer.h"
#include "quicktime/file/fourcc.h"

namespace {

std::vector<uint8_t> freeHeader(uint64_t size) {
  AtomWriter header;
  header.u32(uint32_t(size));
  header.u32(atomtype::kFree);
  return header.take();
}

}  // namespace

FileWrite ReservedMovieSpace::slotBHeaderWrite() const { return {offset_ + 8 + slotSize_, freeHeader(slotSize_ + 8)}; }

uint64_t ReservedMovieSpace::hiddenSlotOffset() const {
  return slotAVisible_ ? offset_ + 16 + slotSize_ : offset_ + 8;
}

FileWrite ReservedMovieSpace::hiddenSlotWrite(const std::vector<uint8_t>& movie) const {
  FileWrite write{hiddenSlotOffset(), movie};
  const std::vector<uint8_t> filler = freeHeader(slotSize_ - movie.size());
  write.bytes.insert(write.bytes.end(), filler.begin(), filler.end());
  return write;
}

FileWrite ReservedMovieSpace::showWrite() {
  // Slot A shows behind an empty 'free' A; slot B behind one that covers slot A and the 'free' B header.
  const uint64_t freeSize = slotAVisible_ ? slotSize_ + 16 : 8;
  slotAVisible_ = !slotAVisible_;
  return {offset_, freeHeader(freeSize)};
}

FileWrite ReservedMovieSpace::hideWrite() const { return {offset_, freeHeader(size())}; }
