// SPDX-License-Identifier: LGPL-2.1-or-later
// Bits as Sorenson Video 3 reads them: most significant first, numbers in
// the interleaved exponential-Golomb code (each bit of the value after its
// leading one comes after a 0, and a 1 ends the number).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qt::codecs::svq3 {

class BitWriter {
 public:
  // The low `count` bits of `value`, `count` up to 32.
  void bits(uint32_t value, int count);
  void ue(uint32_t value);
  void se(int32_t value);
  void append(const BitWriter& other);
  size_t bitCount() const { return bitCount_; }
  // The bytes so far, the last one filled with zero bits.
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  void clear();

 private:
  std::vector<uint8_t> bytes_;
  size_t bitCount_ = 0;
};

// The bits ue() and se() write for `value`.
int ueLength(uint32_t value);
int seLength(int32_t value);

}  // namespace qt::codecs::svq3
