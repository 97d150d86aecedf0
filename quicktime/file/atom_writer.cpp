// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/file/atom_writer.h"

#include <limits>

void AtomWriter::bigEndian(uint64_t value, size_t count) {
  for (size_t i = count; i-- > 0;)
    bytes_.push_back(uint8_t(value >> (8 * i)));
}

void AtomWriter::bytes(const void* data, size_t count) {
  const auto* first = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), first, first + count);
}

size_t AtomWriter::beginAtom(FourCharCode type) {
  const size_t start = bytes_.size();
  u32(0);
  u32(type);
  return start;
}

bool AtomWriter::endAtom(size_t start) {
  const uint64_t size = bytes_.size() - start;
  if (start + 8 > bytes_.size() || size > std::numeric_limits<uint32_t>::max())
    return false;
  for (size_t i = 0; i < 4; ++i)
    bytes_[start + i] = uint8_t(size >> (8 * (3 - i)));
  return true;
}
