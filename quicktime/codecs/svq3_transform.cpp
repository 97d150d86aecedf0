// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/svq3_transform.h"

#include <cstdlib>
#include <cstring>

#include "quicktime/codecs/svq3_picture.h"

namespace qt::codecs::svq3 {
namespace {

// Does the integer arithmetic of SVQ3 blocks in both directions. On the way in, forward() makes
// the values that quantise() in the header turns into levels, and writeLevels() codes those as
// runs and levels through runLevelIndex(). On the way back, the luma and chroma DC levels pass
// through lumaDcInverse() or chromaDcInverse() first, and their results become block[0] for
// addInverse(), which adds the residue to the pixels. Scales, roundings and 16-bit cuts are part
// of the format here: changing one makes the encoder's picture drift from the decoder's.
constexpr uint32_t kDequantiser[kMaxQuantiser + 1] = {
    3881,  4351,  4890,  5481,  6154,  6914,  7761,  8718,  9781,   10987,  12339,
    13828, 15523, 17435, 19561, 21873, 24552, 27656, 30847, 34870,  38807,  43747,
    49103, 54683, 61694, 68745, 77615, 89113, 100253, 109366, 126635, 141533};

// Past luma quantiser 17 the chroma planes step more slowly.
constexpr uint8_t kChromaPast17[] = {17, 18, 19, 20, 20, 21, 22, 22, 23, 23, 24, 24, 25, 25};

constexpr uint8_t kZigzag[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
// The identity, so that writeLevels() can read both kinds of block through an order table.
constexpr uint8_t kChromaDcOrder[4] = {0, 1, 2, 3};

// The run and level of each of the first 16 code indices of predicted blocks.
constexpr uint8_t kRunLevels[16][2] = {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {3, 1}, {4, 1}, {5, 1},
                                       {0, 3}, {1, 2}, {2, 2}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {0, 4}};

// The 1D inverse of four values: what the decoder's butterflies make.
struct Butterfly {
  int z0, z1, z2, z3;
  // a and c make the even half, b and d the odd one. Callers form the outer samples as z0 ± z3 and
  // the inner ones as z1 ± z2.
  Butterfly(int a, int b, int c, int d)
      : z0(13 * (a + c)), z1(13 * (a - c)), z2(7 * b - 17 * d), z3(17 * b + 7 * d) {}
};

}  // namespace

uint32_t dequantiser(int quantiser) { return kDequantiser[quantiser]; }

// 18 reads the table's first entry and gives 17; 31 reads its last and gives 25.
int chromaQuantiser(int quantiser) { return quantiser < 18 ? quantiser : kChromaPast17[quantiser - 18]; }

void addInverse(uint8_t* pixels, ptrdiff_t stride, int16_t block[16], int quantiser, DcKind dc) {
  const uint32_t multiplier = kDequantiser[quantiser];
  uint32_t dcTerm = 0;
  // The multiplier is left out because lumaDcInverse() has applied it. A DC of 4 gives 169 · 1538
  // · 4 = 1039688, which rounds to 1 per pixel.
  if (dc == DcKind::lumaDc) dcTerm = 13u * 13u * (1538u * uint32_t(int32_t(block[0])));
  // The shift undoes the factor 8 of chromaDcInverse(). The halving then truncates toward zero, so
  // its place in the product matters.
  if (dc == DcKind::chromaDc) dcTerm = uint32_t(13 * 13 * (int(multiplier) * (block[0] >> 3) / 2));
  // The DC now travels in `rounding` to every pixel; left in the block it would count twice and
  // defeat the test for an empty one.
  if (dc != DcKind::level) block[0] = 0;
  const uint32_t rounding = dcTerm + 0x80000u;
  bool empty = true;
  for (int i = 0; i < 16; ++i) empty = empty && block[i] == 0;
  if (empty) {  // the DC alone (or nothing): the same for every pixel
    const int delta = int32_t(rounding) >> 20;
    for (int row = 0; row < 4; ++row)
      for (int i = 0; i < 4; ++i) pixels[i + stride * row] = clip(pixels[i + stride * row] + delta);
    return;
  }
  // The decoder keeps the first pass in 16 bits.
  for (int i = 0; i < 4; ++i) {
    const Butterfly z(block[4 * i], block[4 * i + 1], block[4 * i + 2], block[4 * i + 3]);
    block[4 * i + 0] = int16_t(z.z0 + z.z3);
    block[4 * i + 1] = int16_t(z.z1 + z.z2);
    block[4 * i + 2] = int16_t(z.z1 - z.z2);
    block[4 * i + 3] = int16_t(z.z0 - z.z3);
  }
  // The columns, scaled and rounded once at the end. A lone level 1 in block[0] at quantiser 0
  // gives 169 · 3881 = 655889, which adds 1 to each pixel.
  for (int i = 0; i < 4; ++i) {
    const Butterfly z(block[i], block[i + 4], block[i + 8], block[i + 12]);
    const uint32_t sums[4] = {uint32_t(z.z0 + z.z3), uint32_t(z.z1 + z.z2), uint32_t(z.z1 - z.z2),
                              uint32_t(z.z0 - z.z3)};
    for (int row = 0; row < 4; ++row) {
      uint8_t& pixel = pixels[i + stride * row];
      pixel = clip(pixel + (int32_t(sums[row] * multiplier + rounding) >> 20));
    }
  }
  std::memset(block, 0, 16 * sizeof block[0]);
}

// Unlike addInverse(), keeps its first pass in full ints. A lone level 1 at quantiser 31 makes all
// 16 values 23, and addInverse() turns each into 6 per pixel.
void lumaDcInverse(const int16_t levels[16], int quantiser, int16_t dc[16]) {
  const uint32_t multiplier = kDequantiser[quantiser];
  int rows[16];
  for (int i = 0; i < 4; ++i) {
    const Butterfly z(levels[4 * i], levels[4 * i + 1], levels[4 * i + 2], levels[4 * i + 3]);
    rows[4 * i + 0] = z.z0 + z.z3;
    rows[4 * i + 1] = z.z1 + z.z2;
    rows[4 * i + 2] = z.z1 - z.z2;
    rows[4 * i + 3] = z.z0 - z.z3;
  }
  for (int i = 0; i < 4; ++i) {
    const Butterfly z(rows[i], rows[4 + i], rows[8 + i], rows[12 + i]);
    const int sums[4] = {z.z0 + z.z3, z.z1 + z.z2, z.z1 - z.z2, z.z0 - z.z3};
    for (int row = 0; row < 4; ++row)
      dc[i + 4 * row] = int16_t(int32_t(uint32_t(sums[row]) * multiplier + 0x80000u) >> 20);
  }
}

// Levels {3, 1, 0, 0} give {32, 16, 32, 16}: levels[1] is the left-right difference, levels[2] the
// top-bottom one.
void chromaDcInverse(const int16_t levels[4], int16_t dc[4]) {
  // 2x2 Hadamard, scaled by the decoder's fixed chroma DC factor (1024 >> 7).
  const int a = levels[0], b = levels[1], c = levels[2], d = levels[3];
  dc[0] = int16_t((a + b + c + d) * 8);
  dc[1] = int16_t((a - b + c - d) * 8);
  dc[2] = int16_t((a + b - c - d) * 8);
  dc[3] = int16_t((a - b - c + d) * 8);
}

// The transform of four samples, its rows (frequency by sample) {13, 13, 13,
// 13}, {17, 7, -7, -17}, {13, -13, -13, 13} and {7, -17, 17, -7}, by sums and
// differences of the outer and the inner samples.
struct ForwardButterfly {
  int u0, u1, u2, u3;
  ForwardButterfly(int a, int b, int c, int d) {
    const int outer = a + d, inner = b + c, outerSlope = a - d, innerSlope = b - c;
    u0 = 13 * (outer + inner);
    u1 = 17 * outerSlope + 7 * innerSlope;
    u2 = 13 * (outer - inner);
    u3 = 7 * outerSlope - 17 * innerSlope;
  }
};

// Rows first, then columns, without scaling: 16 ones give out[0] = 52 · 52 = 2704 and zeros
// elsewhere.
void forward(const int values[16], int out[16]) {
  int rows[16];
  for (int y = 0; y < 4; ++y) {
    const ForwardButterfly r(values[4 * y], values[4 * y + 1], values[4 * y + 2], values[4 * y + 3]);
    rows[4 * y] = r.u0, rows[4 * y + 1] = r.u1, rows[4 * y + 2] = r.u2, rows[4 * y + 3] = r.u3;
  }
  for (int u = 0; u < 4; ++u) {
    const ForwardButterfly c(rows[u], rows[u + 4], rows[u + 8], rows[u + 12]);
    out[u] = c.u0, out[u + 4] = c.u1, out[u + 8] = c.u2, out[u + 12] = c.u3;
  }
}

uint32_t runLevelIndex(int run, int level, Scan scan) {
  if (scan == Scan::chromaDc) {
    if (run == 0 && level < 3) return uint32_t(level);
    if (run == 1 && level == 1) return 3;
    // The low two bits are the run. Run 3 is moved down by one so that its level 1 takes index 7,
    // next to 6 for run 2, level 1.
    return uint32_t(4 * (level - 2 - (run == 3) + run) + run);
  }
  // Starts at 1 because index 0 stands for the end of the block.
  for (uint32_t index = 1; index < 16; ++index)
    if (kRunLevels[index][0] == run && kRunLevels[index][1] == level) return index;
  // The offset is the highest level the table holds for that run, so the escapes go on from 16:
  // run 0, level 5 gives 16, and run 10, level 1 gives 26.
  const int offset = run == 0 ? 4 : run < 3 ? 2 : run < 10 ? 1 : 0;
  return uint32_t((level - offset) << 4 | run);
}

void writeLevels(BitWriter& bits, const int16_t* levels, int first, Scan scan) {
  const uint8_t* order = scan == Scan::zigzag ? kZigzag : kChromaDcOrder;
  const int count = scan == Scan::zigzag ? 16 : 4;
  int run = 0;
  for (int i = first; i < count; ++i) {
    const int level = levels[order[i]];
    if (level == 0) {
      ++run;
      continue;
    }
    const uint32_t index = runLevelIndex(run, std::abs(level), scan);
    // The sign is the parity: index 4 (run 0, level 2) is sent as 7 when positive and 8 when
    // negative, which leaves 0 free for the end.
    bits.ue(level > 0 ? 2 * index - 1 : 2 * index);
    run = 0;
  }
  // Zeros after the last level are not sent, and a block without levels is this code alone.
  bits.ue(0);
}

}  // namespace qt::codecs::svq3
