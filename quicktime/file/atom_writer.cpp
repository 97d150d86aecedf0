// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/file/atom_writer.h"

#include <limits>

// Appends big-endian values to a byte vector or, when counting, only adds up their lengths, so
// size() advances alike in both modes. Atoms may nest: beginAtom puts a zero in place of the size,
// and endAtom, given the returned start, patches it once the content is written.
bool AtomWriter::countOnly(size_t count) {
  if (counting_)
    counted_ += count;
  return counting_;
}

void AtomWriter::bigEndian(uint64_t value, size_t count) {
  if (countOnly(count))
    return;
  for (size_t i = count; i-- > 0;)
    bytes_.push_back(uint8_t(value >> (8 * i)));
}

void AtomWriter::bytes(const void* data, size_t count) {
  if (countOnly(count))
    return;
  const auto* first = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), first, first + count);
}

void AtomWriter::zeros(size_t count) {
  if (!countOnly(count))
    bytes_.insert(bytes_.end(), count, 0);
}

size_t AtomWriter::beginAtom(FourCharCode type) {
  const size_t start = size();
  u32(0);
  u32(type);
  return start;
}

bool AtomWriter::endAtom(size_t start) {
  const uint64_t atomSize = size() - start;
  if (start + 8 > size() || atomSize > std::numeric_limits<uint32_t>::max())
    return false;
  if (counting_)
    return true;
  // Most significant byte first: a size of 0x1234 becomes 00 00 12 34.
  for (size_t i = 0; i < 4; ++i)
    bytes_[start + i] = uint8_t(atomSize >> (8 * (3 - i)));
  return true;
}
