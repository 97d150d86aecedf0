// SPDX-License-Identifier: LGPL-2.1-or-later
// The host's planar 4:2:0 frame and the two ways into it that need no
// decoder: from a '2vuy' picture, and from 4:2:0 planes of 8 bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qt {

// Y' of width × height, then Cb and Cr of (width / 2) × (height / 2).
struct Frame420 {
  uint8_t* planes[3] = {};
  ptrdiff_t strides[3] = {};
  int width = 0;
  int height = 0;
};

// The frame laid out one plane after the other from `destination`, rows as
// wide as the planes: the host's buffer.
Frame420 hostFrame420(uint8_t* destination, int width, int height);

// Row pairs: pair p is rows 2p and 2p + 1, and an odd last row is a pair of
// its own, of luma only; a frame has (height + 1) / 2 of them.
inline int rowPairs(int height) { return (height + 1) / 2; }

// Pairs [firstPair, endPair) of the '2vuy' picture at `source` (rows
// `sourceStride` bytes apart, the frame's size) into `out`: luma copied,
// chroma averaged over the two rows of a pair, truncating. An odd last column
// has luma only.
void packed422To420(const uint8_t* source, ptrdiff_t sourceStride, const Frame420& out, int firstPair, int endPair);

// Pair `pair` alone, from its '2vuy' rows at `rows`.
void packedPairTo420(const uint8_t* rows, ptrdiff_t sourceStride, const Frame420& out, int pair);

// The same pairs of 8-bit 4:2:0 planes (Y', Cb, Cr, rows `strides` apart)
// copied into `out`: what packed422To420() gives for the '2vuy' picture that
// repeats each chroma row on both rows of its pair.
void copyPlanes420(const uint8_t* const planes[3], const ptrdiff_t strides[3], const Frame420& out, int firstPair,
                   int endPair);

// The same for full-range 4:2:0 planes, each sample squeezed into video
// range where it stands.
void squeezePlanes420(const uint8_t* const planes[3], const ptrdiff_t strides[3], const Frame420& out, int firstPair,
                      int endPair);

// The same pairs of 8-bit 4:2:2 planes: what packed422To420() gives for the
// '2vuy' picture they draw, chroma averaged over each pair's two rows after
// the squeeze into video range when `fullRange`.
void planes422To420(const uint8_t* const planes[3], const ptrdiff_t strides[3], bool fullRange, const Frame420& out,
                    int firstPair, int endPair);

// The same pairs of planar samples of `bits` (10 or 12) bits in 16-bit
// little-endian words, chroma halved across or (`fullChroma`) whole.
void widePlanesTo420(const uint8_t* const planes[3], const ptrdiff_t strides[3], int bits, bool fullChroma,
                     const Frame420& out, int firstPair, int endPair);

}  // namespace qt
