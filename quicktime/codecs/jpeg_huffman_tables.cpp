// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/jpeg_huffman_tables.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>

namespace qt::codecs::jpeg {
namespace {

constexpr int kSymbols = 256;
constexpr int kMaxLength = 16;
using Weights = std::array<int64_t, kSymbols + 1>;  // the last: a reserved symbol, so no code is all ones

// An AC symbol: end of block, a run of 16 zeros, or a run before a level of 1 to 10 bits.
bool isAcSymbol(int symbol) {
  const int size = symbol & 0x0F;
  return symbol == 0x00 || symbol == 0xF0 || (size >= 1 && size <= 10);
}

// The code lengths of the weighted symbols, at most kMaxLength, by the
// procedure of the JPEG standard's Annex K.2: Huffman's merging of the two
// lightest, then the longest codes moved up until none is too long.
std::array<int, kMaxLength + 1> codeLengths(Weights weights, std::array<int, kSymbols + 1>& length) {
  std::array<int, kSymbols + 1> next;
  length.fill(0);
  next.fill(-1);
  // The symbols still weighed, in order (ties go to the later one).
  std::array<int, kSymbols + 1> live;
  int liveCount = 0;
  for (int i = 0; i <= kSymbols; ++i)
    if (weights[size_t(i)] != 0) live[size_t(liveCount++)] = i;
  for (;;) {
    int lightest = -1, second = -1;
    for (int n = 0; n < liveCount; ++n) {
      const int i = live[size_t(n)];
      if (lightest < 0 || weights[i] <= weights[lightest]) {
        second = lightest;
        lightest = i;
      } else if (second < 0 || weights[i] <= weights[second]) {
        second = i;
      }
    }
    if (second < 0) break;
    weights[lightest] += weights[second];
    weights[second] = 0;
    liveCount = int(std::remove(live.begin(), live.begin() + liveCount, second) - live.begin());
    int i = lightest;
    for (++length[i]; next[i] >= 0; ++length[i]) i = next[i];
    next[i] = second;
    for (i = second, ++length[i]; next[i] >= 0; ++length[i]) i = next[i];
  }
  std::array<int, 2 * kSymbols + 2> count{};
  for (int i = 0; i <= kSymbols; ++i)
    if (length[i] > 0) ++count[size_t(length[i])];
  for (int i = int(count.size()) - 1; i > kMaxLength; --i) {
    while (count[size_t(i)] > 0) {
      int j = i - 2;
      while (count[size_t(j)] == 0) --j;
      count[size_t(i)] -= 2;
      ++count[size_t(i - 1)];
      count[size_t(j + 1)] += 2;
      --count[size_t(j)];
    }
  }
  int longest = kMaxLength;
  while (count[size_t(longest)] == 0) --longest;
  --count[size_t(longest)];  // the reserved symbol's code
  std::array<int, kMaxLength + 1> bits{};
  for (int i = 1; i <= kMaxLength; ++i) bits[size_t(i)] = count[size_t(i)];
  return bits;
}

// Natural-order index of each zigzag position.
constexpr uint8_t kZigzag[DCTSIZE2] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
constexpr int kZeroRun = 0xF0, kEndOfBlock = 0x00, kLongestRun = 15;

// For each row of a block and which of its 8 coefficients are not zero,
// the bits of their zigzag positions.
struct ZigzagBits {
  uint64_t bits[DCTSIZE][256] = {};
  constexpr ZigzagBits() {
    int position[DCTSIZE2] = {};
    for (int k = 0; k < DCTSIZE2; ++k) position[kZigzag[k]] = k;
    for (int row = 0; row < DCTSIZE; ++row)
      for (int set = 0; set < 256; ++set)
        for (int column = 0; column < DCTSIZE; ++column)
          if (set >> column & 1) bits[row][set] |= uint64_t(1) << position[row * DCTSIZE + column];
  }
};
constexpr ZigzagBits kZigzagBits;

// A DC category counted weighs this much; one never counted weighs 1, so
// that it gets a code longer than those of every counted one but leaves them
// as they would be.
constexpr int64_t kCounted = 256;

}  // namespace

void countAcSymbols(const JCOEF* block, uint64_t set, SymbolCounts& counts) {
  uint64_t nonzero = 0;
  for (int row = 0; row < DCTSIZE; ++row) nonzero |= kZigzagBits.bits[row][set >> (row * DCTSIZE) & 0xFF];
  nonzero &= ~uint64_t(1);  // the DC coefficient
  int last = 0;
  for (; nonzero != 0; nonzero &= nonzero - 1) {
    const int k = __builtin_ctzll(nonzero);
    int run = k - last - 1;
    for (; run > kLongestRun; run -= kLongestRun + 1) ++counts.ac[kZeroRun];
    ++counts.ac[run << 4 | category(block[kZigzag[k]])];
    last = k;
  }
  if (last < DCTSIZE2 - 1) ++counts.ac[kEndOfBlock];
}

void makeHuffmanTable(const SymbolCounts& counts, Coefficients kind, JHUFF_TBL& table) {
  Weights weights{};
  const uint32_t* counted = kind == Coefficients::dc ? counts.dc : counts.ac;
  const int symbols = kind == Coefficients::dc ? int(sizeof counts.dc / sizeof counts.dc[0]) : kSymbols;
  for (int symbol = 0; symbol < symbols; ++symbol) {
    if (kind == Coefficients::dc)
      weights[size_t(symbol)] = int64_t(counted[symbol]) * kCounted + 1;
    else if (isAcSymbol(symbol))
      weights[size_t(symbol)] = counted[symbol];
  }
  weights[kSymbols] = 1;
  std::array<int, kSymbols + 1> length;
  const std::array<int, kMaxLength + 1> bits = codeLengths(weights, length);
  // The symbols go in order of the lengths before the longest codes were
  // shortened, which the shortening keeps.
  table.bits[0] = 0;
  for (int i = 1; i <= kMaxLength; ++i) table.bits[i] = UINT8(bits[size_t(i)]);
  std::array<int, kSymbols> order;
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return length[size_t(a)] < length[size_t(b)]; });
  int at = 0;
  for (const int symbol : order)
    if (length[size_t(symbol)] > 0) table.huffval[at++] = UINT8(symbol);
}

size_t tablesSegment(const JHUFF_TBL& lumaDc, const JHUFF_TBL& lumaAc, const JHUFF_TBL& chromaDc,
                     const JHUFF_TBL& chromaAc, uint8_t* out) {
  size_t at = 0;
  const auto append = [&](const JHUFF_TBL& table, int kind) {
    out[at++] = uint8_t(kind);  // class (AC 1) and table number
    int symbols = 0;
    for (int i = 1; i <= kMaxLength; ++i) symbols += (out[at++] = table.bits[i]);
    for (int i = 0; i < symbols; ++i) out[at++] = table.huffval[i];
  };
  append(lumaDc, 0x00);
  append(lumaAc, 0x10);
  append(chromaDc, 0x01);
  append(chromaAc, 0x11);
  return at;
}

}  // namespace qt::codecs::jpeg
