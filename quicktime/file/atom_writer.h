// SPDX-License-Identifier: LGPL-2.1-or-later
// A big-endian appender that builds atoms in memory and fills in their sizes when they end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "quicktime/core/mac_types.h"

class AtomWriter {
 public:
  void u8(uint8_t value) { bytes_.push_back(value); }
  void u16(uint16_t value) { bigEndian(value, 2); }
  void u24(uint32_t value) { bigEndian(value, 3); }
  void u32(uint32_t value) { bigEndian(value, 4); }
  void u64(uint64_t value) { bigEndian(value, 8); }
  void bytes(const void* data, size_t count);
  void zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }

  // Writes a header with a size to be filled in by endAtom; returns where the atom starts.
  size_t beginAtom(FourCharCode type);
  // Fills in the size of the atom begun at `start`; false when it does not fit in 32 bits.
  [[nodiscard]] bool endAtom(size_t start);

  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& data() const { return bytes_; }
  std::vector<uint8_t> take() { return std::move(bytes_); }

 private:
  void bigEndian(uint64_t value, size_t count);
  std::vector<uint8_t> bytes_;
};
