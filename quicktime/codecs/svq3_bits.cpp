// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/svq3_bits.h"

namespace qt::codecs::svq3 {
namespace {

int significantBits(uint64_t value) {
  int n = 0;
  while (value >> n) ++n;
  return n;
}

uint32_t seCode(int32_t value) { return value > 0 ? 2 * uint32_t(value) - 1 : 2 * (0 - uint32_t(value)); }

}  // namespace

void BitWriter::bit(unsigned value) {
  if (bitCount_ % 8 == 0) bytes_.push_back(0);
  if (value) bytes_.back() |= uint8_t(0x80 >> (bitCount_ % 8));
  ++bitCount_;
}

void BitWriter::bits(uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) bit((value >> i) & 1);
}

void BitWriter::ue(uint32_t value) {
  const uint64_t x = uint64_t(value) + 1;
  for (int i = significantBits(x) - 2; i >= 0; --i) {
    bit(0);
    bit(unsigned(x >> i) & 1);
  }
  bit(1);
}

void BitWriter::se(int32_t value) { ue(seCode(value)); }

void BitWriter::append(const BitWriter& other) {
  const size_t whole = other.bitCount_ / 8;
  for (size_t i = 0; i < whole; ++i) bits(other.bytes_[i], 8);
  if (const int rest = int(other.bitCount_ % 8)) bits(uint32_t(other.bytes_[whole] >> (8 - rest)), rest);
}

void BitWriter::clear() {
  bytes_.clear();
  bitCount_ = 0;
}

int ueLength(uint32_t value) { return 2 * significantBits(uint64_t(value) + 1) - 1; }

int seLength(int32_t value) { return ueLength(seCode(value)); }

}  // namespace qt::codecs::svq3
