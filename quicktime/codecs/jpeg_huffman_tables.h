// SPDX-License-Identifier: LGPL-2.1-or-later
// The optimal Huffman tables of a baseline JPEG scan from counts of its
// symbols, taken while its blocks are made: libjpeg's own optimisation
// makes a second pass over all of them. For the codecs layer's own sources:
// it names libjpeg's types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace qt::codecs::jpeg {

enum class Coefficients { dc, ac };

// How often each symbol occurs: DC categories 0 to 11, or AC symbols (run
// in the high four bits, size in the low four; EOB 0x00, ZRL 0xF0).
struct SymbolCounts {
  uint32_t dc[12] = {};
  uint32_t ac[256] = {};
};

// Counts the AC symbols of one block, coefficients in natural order, whose
// bit i of `nonzero` is set when its coefficient i is not zero.
void countAcSymbols(const JCOEF* block, uint64_t nonzero, SymbolCounts& counts);
// The bits of a value's magnitude: its category.
inline int category(int value) {
  const unsigned magnitude = unsigned(value < 0 ? -value : value);
  return magnitude == 0 ? 0 : 32 - __builtin_clz(magnitude);
}

// Counts the category of a block's DC coefficient less the one before it in the scan.
inline void countDcDifference(int difference, SymbolCounts& counts) { ++counts.dc[category(difference)]; }

// `table` (code lengths and symbols, as in a DHT segment) for the counts of
// `kind`, with codes of at most 16 bits, for the AC symbols counted and for
// every DC category (those not counted with the longest codes, a margin
// that costs a few bytes).
void makeHuffmanTable(const SymbolCounts& counts, Coefficients kind, JHUFF_TBL& table);

// The body of one DHT segment holding the four tables, as FFmpeg's encoder
// and QuickTime's write them (Y' DC, Y' AC, chroma DC, chroma AC), which
// the Motion-JPEG A header's one offset then points at; `out` has room for
// kMostTableBytes. Gives its length.
constexpr size_t kMostTableBytes = 4 * (1 + 16 + 256);
size_t tablesSegment(const JHUFF_TBL& lumaDc, const JHUFF_TBL& lumaAc, const JHUFF_TBL& chromaDc,
                     const JHUFF_TBL& chromaAc, uint8_t* out);

}  // namespace qt::codecs::jpeg
