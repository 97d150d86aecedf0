// SPDX-License-Identifier: LGPL-2.1-or-later
// A big-endian appender that builds atoms in memory and fills in their sizes when
// they end; or, made counting, one that keeps no bytes and only counts them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "quicktime/core/mac_types.h"

class AtomWriter {
 public:
  struct Counting {};
  AtomWriter() = default;
  explicit AtomWriter(Counting) : counting_(true) {}

  void u8(uint8_t value) { bigEndian(value, 1); }
  void u16(uint16_t value) { bigEndian(value, 2); }
  void u24(uint32_t value) { bigEndian(value, 3); }
  void u32(uint32_t value) { bigEndian(value, 4); }
  void u64(uint64_t value) { bigEndian(value, 8); }
  void bytes(const void* data, size_t count);
  void zeros(size_t count);

  // Writes a header with a size to be filled in by endAtom; returns where the atom starts.
  size_t beginAtom(FourCharCode type);
  // Fills in the size of the atom begun at `start`; false when it does not fit in 32 bits.
  [[nodiscard]] bool endAtom(size_t start);

  // The bytes written, or counted.
  size_t size() const { return counting_ ? counted_ : bytes_.size(); }
  // The bytes written; none when counting.
  const std::vector<uint8_t>& data() const { return bytes_; }
  std::vector<uint8_t> take() { return std::move(bytes_); }

 private:
  // When counting, counts `count` bytes and says so: the caller then keeps none.
  bool countOnly(size_t count);
  void bigEndian(uint64_t value, size_t count);
  std::vector<uint8_t> bytes_;
  bool counting_ = false;
  size_t counted_ = 0;
};
