// SPDX-License-Identifier: LGPL-2.1-or-later
// A bounded big-endian reader over the bytes of one atom (or of a whole buffer of atoms).
#pragma once

#include <cstddef>
#include <cstdint>

#include "quicktime/core/mac_types.h"

#define RCHECK(cond)   \
  do {                 \
    if (!(cond))       \
      return false;    \
  } while (0)

// Containers nested deeper than this are refused.
constexpr int kMaxAtomDepth = 12;
constexpr size_t kAtomHeaderSize = 8;
constexpr size_t kLargeAtomHeaderSize = 16;

struct AtomHeader {
  FourCharCode type = 0;
  uint64_t size = 0;        // the whole atom, header included
  uint32_t headerSize = 0;  // 8, or 16 with a 64-bit size
};

// Parses the header at `data` (of which `count` bytes, up to 16, are at hand)
// of an atom that may extend over `available` bytes. Size 0 means "to the end",
// which only an atom at the top of a buffer or file may say. The type is set
// even when the size is refused, so a caller can tell which atom was broken.
[[nodiscard]] bool parseAtomHeader(const uint8_t* data, size_t count, uint64_t available, bool sizeZeroAllowed,
                                   AtomHeader& header);

class AtomReader {
 public:
  AtomReader() = default;
  // A reader over a whole buffer: its atoms are top-level ones.
  AtomReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t size() const { return size_; }
  size_t position() const { return position_; }
  size_t bytesLeft() const { return size_ - position_; }
  const uint8_t* current() const { return data_ + position_; }
  // Fewer bytes than a header are left: what remains of a container is padding.
  bool atEnd() const { return bytesLeft() < kAtomHeaderSize; }

  [[nodiscard]] bool u8(uint8_t& value);
  [[nodiscard]] bool u16(uint16_t& value);
  [[nodiscard]] bool u24(uint32_t& value);
  [[nodiscard]] bool u32(uint32_t& value);
  [[nodiscard]] bool u64(uint64_t& value);
  [[nodiscard]] bool s16(int16_t& value);
  [[nodiscard]] bool s32(int32_t& value);
  [[nodiscard]] bool s64(int64_t& value);
  [[nodiscard]] bool bytes(void* destination, size_t count);
  [[nodiscard]] bool skip(size_t count);

  // Computed in 64 bits so that a count from the file cannot overflow the product.
  [[nodiscard]] bool hasEntries(uint32_t count, uint32_t entrySize) const {
    return uint64_t(count) * entrySize <= bytesLeft();
  }

  // Reads the header of the atom at the position, gives a reader over its
  // payload (cut to the atom's own size) and moves past the atom.
  [[nodiscard]] bool readChild(AtomHeader& header, AtomReader& payload);
  // The same, except that a child whose size runs past the bytes left is cut
  // to them, as FFmpeg reads every child.
  [[nodiscard]] bool readChildCutToEnd(AtomHeader& header, AtomReader& payload);

 private:
  AtomReader(const uint8_t* data, size_t size, int depth) : data_(data), size_(size), depth_(depth) {}
  [[nodiscard]] bool bigEndian(size_t count, uint64_t& value);
  [[nodiscard]] bool readChild(AtomHeader& header, AtomReader& payload, bool cutToEnd);

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t position_ = 0;
  int depth_ = 0;
};
