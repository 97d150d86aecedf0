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

void BitWriter::bits(uint32_t value, int count) {
  while (count > 0) {
    if (bitCount_ % 8 == 0) bytes_.push_back(0);
    const int free = 8 - int(bitCount_ % 8), taken = count < free ? count : free;
    const uint32_t part = (value >> (count - taken)) & ((1u << taken) - 1);
    bytes_.back() |= uint8_t(part << (free - taken));
    bitCount_ += size_t(taken);
    count -= taken;
  }
}

void BitWriter::ue(uint32_t value) {
  // Each bit after the leading one, each after a 0, then a 1: in pieces of up to 32 bits.
  const uint64_t x = uint64_t(value) + 1;
  int left = significantBits(x) - 1;
  while (left > 0) {
    const int piece = left < 16 ? left : 16;
    uint32_t code = 0;
    for (int i = left - 1; i >= left - piece; --i) code = code << 2 | uint32_t((x >> i) & 1);
    bits(code, 2 * piece);
    left -= piece;
  }
  bits(1, 1);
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
