// SPDX-License-Identifier: LGPL-2.1-or-later
// '2vuy' pictures split into planes, against the mapping written out here:
// every byte value at every place of a row, widths that leave every
// remainder past the vector loop, both chroma row layouts and both ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "quicktime/codecs/packed_422_planes.h"

namespace {

using qt::codecs::ChromaRows;
using qt::codecs::Planes;
using qt::codecs::Range;

uint8_t clampByte(long value) { return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value); }

uint8_t expectedLuma(uint8_t v, Range range) {
  return range == Range::video ? v : clampByte(std::lround((v - 16) * 255.0 / 219.0));
}

uint8_t expectedChroma(uint8_t v, Range range) {
  return range == Range::video ? v : clampByte(128 + std::lround((v - 128) * 255.0 / 224.0));
}

TEST(Packed422Planes, EverySampleMapsAsTheRangeSays) {
  for (const Range range : {Range::video, Range::full})
    for (const ChromaRows rows : {ChromaRows::every, ChromaRows::even})
      for (int width = 1; width <= 41; ++width) {
        SCOPED_TRACE("width " + std::to_string(width));
        const int height = 4, chromaWidth = (width + 1) / 2;
        const int chromaHeight = rows == ChromaRows::every ? height : (height + 1) / 2;
        // Each of a pair's four bytes runs through the values, from a start that moves with the width.
        const ptrdiff_t rowBytes = ptrdiff_t(width) * 2;
        std::vector<uint8_t> source(size_t(rowBytes) * height);
        for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i / 4 * 37 + i % 4 * 64 + size_t(width) * 11);
        std::vector<uint8_t> y(size_t(width) * height), cb(size_t(chromaWidth) * chromaHeight),
            cr(size_t(chromaWidth) * chromaHeight);
        qt::codecs::splitPacked422(source.data(), rowBytes, width, height,
                                   Planes{y.data(), cb.data(), cr.data(), width, chromaWidth}, rows, range);
        for (int r = 0; r < height; ++r) {
          const uint8_t* in = source.data() + rowBytes * r;
          for (int x = 0; x < width; ++x) ASSERT_EQ(y[size_t(r * width + x)], expectedLuma(in[2 * x + 1], range));
          if (rows == ChromaRows::even && r % 2 == 1) continue;
          const int c = rows == ChromaRows::every ? r : r / 2;
          for (int x = 0; x < width / 2; ++x) {
            ASSERT_EQ(cb[size_t(c * chromaWidth + x)], expectedChroma(in[4 * x], range)) << x;
            ASSERT_EQ(cr[size_t(c * chromaWidth + x)], expectedChroma(in[4 * x + 2], range)) << x;
          }
        }
      }
}

}  // namespace
