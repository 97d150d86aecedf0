// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/image/ycbcr_to_2vuy.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "quicktime/image/sample_ranges.h"

namespace qt {

namespace {

using codecs::PictureTarget;
using codecs::PictureView;
using codecs::PixelLayout;

// One row from planar 8-bit: `chromaShift` 1 takes one chroma sample per
// pair (4:2:x), 0 averages the pair's two (4:4:4).
template <class Map, int chromaShift>
void planarRow(const uint8_t* __restrict y, const uint8_t* __restrict cb, const uint8_t* __restrict cr,
               uint8_t* __restrict out, int width) {
  // A width of 5 gives 2 pairs in bytes 0 to 7; the fifth pixel is written after the loop.
  const int pairs = width / 2;
  for (int i = 0; i < pairs; ++i) {
    uint32_t u, v;
    // chromaShift is a template constant, so this choice costs the loop no test for each pair.
    if (chromaShift == 1) {
      u = cb[i];
      v = cr[i];
    } else {
      // Halves round up: 100 and 101 give 202 >> 1 = 101. The average is taken before the range
      // mapping, so the pair is mapped once.
      u = (uint32_t(cb[2 * i]) + cb[2 * i + 1] + 1) >> 1;
      v = (uint32_t(cr[2 * i]) + cr[2 * i + 1] + 1) >> 1;
    }
    out[4 * i] = Map::chroma(u);
    out[4 * i + 1] = Map::luma(y[2 * i]);
    out[4 * i + 2] = Map::chroma(v);
    out[4 * i + 3] = Map::luma(y[2 * i + 1]);
  }
  if (width & 1) {
    // For width 5 the last chroma sample is cb[2] when pairs share one and cb[4] when each pixel
    // has its own. Bytes 8 and 9 end the row, so no Cr is written.
    out[4 * pairs] = Map::chroma(cb[chromaShift == 1 ? pairs : 2 * pairs]);
    out[4 * pairs + 1] = Map::luma(y[2 * pairs]);
  }
}

// One row from planar samples of more than 8 bits: `chromaShift` as for
// planarRow(); a pair's two chroma samples are averaged before rounding.
template <int bits, int chromaShift>
void planarWideRow(const uint16_t* __restrict y, const uint16_t* __restrict cb, const uint16_t* __restrict cr,
                   uint8_t* __restrict out, int width) {
  const int pairs = width / 2;
  for (int i = 0; i < pairs; ++i) {
    if (chromaShift == 1) {
      out[4 * i] = to8<bits>(cb[i]);
      out[4 * i + 2] = to8<bits>(cr[i]);
    } else {
      // The sum of two samples has one bit more, so to8<bits + 1> halves and narrows with a single
      // rounding. With 10 bits, 513 and 514 give (1027 + 4) >> 3 = 128; rounding the average to
      // 514 first would give 129.
      out[4 * i] = to8<bits + 1>(uint32_t(cb[2 * i]) + cb[2 * i + 1]);
      out[4 * i + 2] = to8<bits + 1>(uint32_t(cr[2 * i]) + cr[2 * i + 1]);
    }
    out[4 * i + 1] = to8<bits>(y[2 * i]);
    out[4 * i + 3] = to8<bits>(y[2 * i + 1]);
  }
  if (width & 1) {
    // A lone sample is not a sum, so it is rounded from bits, not bits + 1.
    out[4 * pairs] = to8<bits>(cb[chromaShift == 1 ? pairs : 2 * pairs]);
    out[4 * pairs + 1] = to8<bits>(y[2 * pairs]);
  }
}

// Strides count bytes, so the row is found on the byte pointers before they become 16-bit ones.
// Chroma uses the luma row number, which suits layouts with full chroma height only.
template <int bits, int chromaShift>
void planarWide(const uint8_t* const* p, const ptrdiff_t* stride, int row, uint8_t* out, int width) {
  planarWideRow<bits, chromaShift>(reinterpret_cast<const uint16_t*>(p[0] + row * stride[0]),
                                   reinterpret_cast<const uint16_t*>(p[1] + row * stride[1]),
                                   reinterpret_cast<const uint16_t*>(p[2] + row * stride[2]), out, width);
}

template <class Map>
void yuyvRow(const uint8_t* __restrict in, uint8_t* __restrict out, int width) {
  const int bytes = width * 2;
  // The bound stops before an incomplete group: for width 5 it takes i = 0 and 4, leaving bytes 8
  // and 9 to the tail, which swaps them alone.
  for (int i = 0; i + 3 < bytes; i += 4) {
    out[i] = Map::chroma(in[i + 1]);
    out[i + 1] = Map::luma(in[i]);
    out[i + 2] = Map::chroma(in[i + 3]);
    out[i + 3] = Map::luma(in[i + 2]);
  }
  if (width & 1) {
    out[bytes - 2] = Map::chroma(in[bytes - 1]);
    out[bytes - 1] = Map::luma(in[bytes - 2]);
  }
}

template <class Map>
void uyvyRow(const uint8_t* __restrict in, uint8_t* __restrict out, int width) {
  const int bytes = width * 2;
  // The byte order is already the target's, so without a range mapping the row is a plain copy.
  if (std::is_same<Map, Keep>::value) {
    std::memcpy(out, in, size_t(bytes));
    return;
  }
  // Steps of one pixel, not one pair, so an odd width needs no tail.
  for (int i = 0; i + 1 < bytes; i += 2) {
    out[i] = Map::chroma(in[i]);
    out[i + 1] = Map::luma(in[i + 1]);
  }
}

template <class Map>
void convert(const PictureView& s, uint8_t* target, ptrdiff_t targetStride, int firstRow, int rows) {
  const uint8_t* const* p = s.planes;
  const ptrdiff_t* stride = s.strides;
  const int width = s.width;
  for (int row = firstRow; row < firstRow + rows; ++row) {
    // Source rows are counted from the picture's top, target rows from firstRow, so a slice passes
    // the address of its own first row.
    uint8_t* out = target + (row - firstRow) * targetStride;
    switch (s.layout) {
      case PixelLayout::yuv420p:
        // Halving the picture's row number keeps chroma right wherever a slice starts: rows 6 and
        // 7 both read chroma row 3.
        planarRow<Map, 1>(p[0] + row * stride[0], p[1] + (row / 2) * stride[1], p[2] + (row / 2) * stride[2], out,
                          width);
        break;
      case PixelLayout::yuv422p:
        planarRow<Map, 1>(p[0] + row * stride[0], p[1] + row * stride[1], p[2] + row * stride[2], out, width);
        break;
      case PixelLayout::yuv444p:
        planarRow<Map, 0>(p[0] + row * stride[0], p[1] + row * stride[1], p[2] + row * stride[2], out, width);
        break;
      case PixelLayout::yuv422p10:
        planarWide<10, 1>(p, stride, row, out, width);
        break;
      case PixelLayout::yuv444p10:
        planarWide<10, 0>(p, stride, row, out, width);
        break;
      case PixelLayout::yuv444p12:
        planarWide<12, 0>(p, stride, row, out, width);
        break;
      case PixelLayout::uyvy422:
        uyvyRow<Map>(p[0] + row * stride[0], out, width);
        break;
      case PixelLayout::yuyv422:
        yuyvRow<Map>(p[0] + row * stride[0], out, width);
        break;
      case PixelLayout::other:
        // The target stays untouched; callers can ask hasOwnConversion() beforehand.
        return;
    }
  }
}

bool isWide(PixelLayout layout) {
  return layout == PixelLayout::yuv422p10 || layout == PixelLayout::yuv444p10 || layout == PixelLayout::yuv444p12;
}

}  // namespace

// A layout added to the enumeration is reported as handled here, so it needs a case in convert()
// too, and one in isWide() if its samples exceed 8 bits.
bool hasOwnConversion(PixelLayout layout) { return layout != PixelLayout::other; }

// The mapping is chosen once a call, not once a sample. From full range, luma 255 becomes 235 and
// neutral chroma 128 stays 128.
void convertRowsTo2vuy(const PictureView& source, uint8_t* target, ptrdiff_t targetStride, int firstRow, int rows) {
  // Wider samples carry no full-range marking that changes their rounding here.
  if (source.fullRange && !isWide(source.layout))
    convert<FromFullRange>(source, target, targetStride, firstRow, rows);
  else
    convert<Keep>(source, target, targetStride, firstRow, rows);
}

void convertTo2vuy(const PictureView& source, const PictureTarget& target) {
  // Only the view is copied, not the pixels. The target's width and height rule, so the source
  // must be at least that large.
  PictureView sized = source;
  sized.width = target.width;
  convertRowsTo2vuy(sized, target.planes[0], target.strides[0], 0, target.height);
}

}  // namespace qt
