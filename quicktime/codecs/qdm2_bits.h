// SPDX-License-Identifier: LGPL-2.1-or-later
// Writing QDesign Music 2 bits: the decoder reads its packets least
// significant bit first, and its variable-length codes from tables of code
// lengths (codes given out in table order, the shortest tree that fits), with
// one escape code that a 3-bit width and the value itself follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qt::codecs::qdm2 {

// Appends bits to `out`, the first bit written the lowest of its byte.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  // The low `count` bits of `value` (count ≤ 24), its lowest bit first.
  void put(uint32_t value, int count);
  // Fills the last byte with zero bits.
  void flush();
  size_t bits() const { return out_.size() * 8 + size_t(pending_); }

 private:
  std::vector<uint8_t>& out_;
  uint32_t buffer_ = 0;
  int pending_ = 0;
};

// One of the decoder's codebooks: for each symbol from -1 (the escape) on, its
// code's length in bits, 0 for a symbol without a code.
class Codebook {
 public:
  // `table`: the decoder's {symbol + 1, length} pairs, in its order.
  Codebook(const uint8_t (*table)[2], int count);
  // Writes `value` (0 to 255): its own code, or the escape and the value.
  void write(BitWriter& bits, unsigned value) const;
  // The bits write() spends on `value`.
  int cost(unsigned value) const;
  // Whether `value` has a code of its own.
  bool direct(unsigned value) const { return value + 1 < kSymbols && lengths_[value + 1] > 0; }

 private:
  static constexpr unsigned kSymbols = 40;
  static int width(unsigned value);
  uint32_t codes_[kSymbols] = {};  // in the order the decoder reads them, first bit lowest
  uint8_t lengths_[kSymbols] = {};
};

// The codebooks the encoder writes with.
const Codebook& levelCodes();       // a scale-factor envelope's first value
const Codebook& differenceCodes();  // its steps, signed: 2d - 1 for d > 0, -2d otherwise
const Codebook& runCodes();         // the run of a step, less one
const Codebook& midLevelCodes();    // a subband's level adjustment, per eighth
const Codebook& highLevelCodes();   // a subband's level adjustment, whole packet
const Codebook& eightLevelCodes();  // the 8-level quantiser's values
const Codebook& deltaCodes();       // the differential quantiser's steps

}  // namespace qt::codecs::qdm2
