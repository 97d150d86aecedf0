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
  if (count <= 0) return;
  // The last byte's bits so far, then the new ones below them: at most 39 bits.
  const int used = int(bitCount_ % 8);
  uint64_t pending = 0;
  if (used > 0) {
    pending = bytes_.back() >> (8 - used);
    bytes_.pop_back();
  }
  pending = pending << count | (value & (~uint64_t(0) >> (64 - count)));
  int left = used + count;
  for (; left >= 8; left -= 8) bytes_.push_back(uint8_t(pending >> (left - 8)));
  if (left > 0) bytes_.push_back(uint8_t(pending << (8 - left)));
  bitCount_ += size_t(count);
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
  const size_t total = bitCount_ + other.bitCount_;
  const int used = int(bitCount_ % 8);
  if (used == 0) {
    bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end());
  } else {
    // Each byte split over the last one's free bits and a new one.
    for (const uint8_t byte : other.bytes_) {
      bytes_.back() = uint8_t(bytes_.back() | byte >> used);
      bytes_.push_back(uint8_t(byte << (8 - used)));
    }
  }
  // The last byte may have held only zero bits past the end.
  bytes_.resize((total + 7) / 8);
  bitCount_ = total;
}

void BitWriter::clear() {
  bytes_.clear();
  bitCount_ = 0;
}

int ueLength(uint32_t value) { return 2 * significantBits(uint64_t(value) + 1) - 1; }

int seLength(int32_t value) { return ueLength(seCode(value)); }

}  // namespace qt::codecs::svq3
