// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/qdm2_bits.h"

namespace qt::codecs::qdm2 {

// Packs values into bytes from the lowest bit up, and writes numbers as variable-length codes on
// top of that. A Codebook derives its codes once from a table of lengths; write then sends a
// value's own code, or the escape with a width and the value, through BitWriter::put. Bits short
// of a byte wait in the writer until more arrive, so flush has to follow the last put.
void BitWriter::put(uint32_t value, int count) {
  // Fewer than 8 bits are pending between calls, so 24 more make 31 at most and fit the buffer.
  buffer_ |= (value & ((1u << count) - 1)) << pending_;
  pending_ += count;
  while (pending_ >= 8) {
    out_.push_back(uint8_t(buffer_));
    buffer_ >>= 8;
    pending_ -= 8;
  }
}

void BitWriter::flush() {
  // On a byte boundary nothing is added, so a second flush changes nothing.
  if (pending_ > 0) put(0, 8 - pending_);
}

Codebook::Codebook(const uint8_t (*table)[2], int count) {
  // Codes as the decoder builds them: given out in table order, each the
  // next after the one before at its length, highest bit first. The decoder
  // takes a code's bits in the order they come: kept reversed, so that the
  // first goes out first.
  uint64_t code = 0;
  for (int i = 0; i < count; ++i) {
    // Symbols must stay below kSymbols, as they index the arrays unchecked; the largest in the
    // tables below is 36.
    const unsigned symbol = table[i][0], length = table[i][1];
    // `code` is held left-aligned in 32 bits. In kRun the second entry, of length 2, finds it at
    // 0x80000000: the shift gives binary 10, kept reversed as 01.
    const auto bits = uint32_t(code >> (32 - length));
    uint32_t reversed = 0;
    for (unsigned b = 0; b < length; ++b) reversed |= (bits >> b & 1) << (length - 1 - b);
    codes_[symbol] = reversed;
    lengths_[symbol] = uint8_t(length);
    code += uint64_t(1) << (32 - length);
  }
}

int Codebook::width(unsigned value) {
  // Zero still takes one bit. 255 takes 8, and width less one, 7, is the most that the 3-bit field
  // holds.
  int bits = 1;
  while (value >> bits) ++bits;
  return bits;
}

int Codebook::cost(unsigned value) const {
  // Must mirror write(): 9 in kRun has no code, so it costs 5 for the escape, 3 for the width and
  // 4 for itself, 12 bits.
  return direct(value) ? lengths_[value + 1] : lengths_[0] + 3 + width(value);
}

void Codebook::write(BitWriter& bits, unsigned value) const {
  const unsigned symbol = direct(value) ? value + 1 : 0;
  bits.put(codes_[symbol], lengths_[symbol]);
  if (symbol == 0) {
    const int w = width(value);
    bits.put(unsigned(w - 1), 3);
    bits.put(value, w);
  }
}

namespace {

// The decoder's tables: {symbol + 1, code length}.
constexpr uint8_t kLevel[24][2] = {
    {12, 4}, {17, 4}, {1, 6},  {8, 6},  {9, 5},  {20, 7}, {3, 7},  {5, 6},  {6, 6},  {2, 7},  {22, 9}, {23, 10},
    {0, 10}, {21, 8}, {11, 4}, {19, 5}, {7, 6},  {4, 6},  {16, 3}, {10, 4}, {18, 4}, {15, 3}, {13, 3}, {14, 3},
};
constexpr uint8_t kDifference[33][2] = {
    {2, 3},   {1, 3},   {5, 3},  {14, 8}, {20, 9},  {26, 10}, {25, 12}, {32, 12}, {19, 11}, {16, 8}, {24, 9},
    {17, 9},  {12, 7},  {13, 7}, {9, 5},  {7, 4},   {3, 2},   {4, 3},   {8, 6},   {11, 6},  {18, 8}, {15, 8},
    {30, 11}, {36, 13}, {34, 13}, {29, 13}, {0, 13}, {21, 10}, {28, 10}, {23, 10}, {22, 8},  {10, 6}, {6, 4},
};
// The order of entries is part of the format, since each code follows from those before it. Here
// they come out as 0, 10, 110, 1110, 11110 and, for the escape, 11111.
constexpr uint8_t kRun[6][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {0, 5}};
constexpr uint8_t kMidLevel[13][2] = {
    {18, 2}, {19, 4}, {20, 6}, {14, 7}, {21, 8}, {13, 9}, {22, 10}, {12, 11}, {23, 12}, {0, 12}, {15, 5}, {16, 3}, {17, 1},
};
constexpr uint8_t kHighLevel[18][2] = {
    {14, 4}, {11, 6}, {19, 7}, {9, 7},   {13, 5}, {10, 6}, {20, 8}, {8, 8},  {6, 10},
    {23, 11}, {0, 11}, {21, 9}, {7, 8},  {12, 5}, {18, 4}, {16, 2}, {15, 2}, {17, 2},
};
constexpr uint8_t kEightLevel[9][2] = {{2, 3}, {6, 4}, {7, 5}, {8, 6}, {0, 6}, {5, 3}, {1, 3}, {3, 2}, {4, 2}};
constexpr uint8_t kDelta[10][2] = {{1, 4}, {9, 5}, {0, 5}, {3, 3}, {7, 3}, {8, 3}, {2, 3}, {4, 3}, {6, 3}, {5, 3}};

}  // namespace

// Each function builds its codebook on the first call and returns the same one afterwards. The
// entry count comes from sizeof, so `table` must be the array itself, not a pointer.
#define QDM2_CODEBOOK(name, table)                                       \
  const Codebook& name() {                                               \
    static const Codebook codes(table, int(sizeof table / sizeof *table)); \
    return codes;                                                        \
  }
QDM2_CODEBOOK(levelCodes, kLevel)
QDM2_CODEBOOK(differenceCodes, kDifference)
QDM2_CODEBOOK(runCodes, kRun)
QDM2_CODEBOOK(midLevelCodes, kMidLevel)
QDM2_CODEBOOK(highLevelCodes, kHighLevel)
QDM2_CODEBOOK(eightLevelCodes, kEightLevel)
QDM2_CODEBOOK(deltaCodes, kDelta)
#undef QDM2_CODEBOOK

}  // namespace qt::codecs::qdm2
