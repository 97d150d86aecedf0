// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/svq3_macroblock.h"

#include "quicktime/codecs/svq3_transform.h"

namespace qt::codecs::svq3 {
namespace {

// The decoder's fixed factor of the 16x16 intra DC values, over 2^20.
constexpr int64_t kLumaDcFactor = 13 * 13 * 1538;
// Rounding of levels, in sixths: intra pictures keep more detail, as usual.
constexpr int kIntraRounding = 2, kMotionRounding = 1;

// One 4x4 block between transform and bits. Where the DC is coded apart, in chroma and intra luma,
// levels[0] stays zero and the loops over levels start at 1.
struct Block {
  int coefficients[16];  // forward() of the residual
  int16_t levels[16] = {};
};

// The 4x4 block at (bx, by) of `size`-wide pixels: source minus prediction, transformed.
void transformBlock(const uint8_t* source, const uint8_t* prediction, int size, int bx, int by, Block& out) {
  int residual[16];
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // In a 16-wide macroblock, pixel (3, 1) of block (1, 2) is at 4 + 3 + 16 * 9 = 151. The
      // residual itself is stored row by row.
      const int at = 4 * bx + x + size * (4 * by + y);
      // Source minus prediction, since addInverse() later adds the decoded residual to the
      // prediction.
      residual[x + 4 * y] = source[at] - prediction[at];
    }
  forward(residual, out.coefficients);
}

// `count` is the index to stop before, not a number of levels: (levels, 1, 16) tests the 15 AC
// levels and leaves out the DC.
bool anyLevel(const int16_t* levels, int first, int count) {
  for (int i = first; i < count; ++i)
    if (levels[i]) return true;
  return false;
}

// One chroma plane's four blocks: AC levels and the 2x2 DC levels.
struct ChromaPlane {
  Block blocks[4];
  // Not one for each block, but the four sums over the blocks' DC values: total, left minus right,
  // top minus bottom, and the diagonal difference.
  int16_t dcLevels[4];
};

void quantiseChroma(const uint8_t* source, const uint8_t* prediction, int quantiser, int rounding,
                    ChromaPlane& plane) {
  // Chroma has its own quantiser, derived from the luma one; reconstructChroma() must derive it
  // the same way, or the levels would be scaled back by another step.
  const uint32_t multiplier = dequantiser(chromaQuantiser(quantiser));
  int dc[4];
  for (int n = 0; n < 4; ++n) {
    Block& block = plane.blocks[n];
    transformBlock(source, prediction, 8, n & 1, n >> 1, block);
    for (int i = 1; i < 16; ++i) block.levels[i] = quantise(block.coefficients[i], multiplier, 1, rounding);
    dc[n] = block.coefficients[0];
  }
  // The decoder's DC of block n is half the 2x2 Hadamard transform of the levels.
  const int sums[4] = {dc[0] + dc[1] + dc[2] + dc[3], dc[0] - dc[1] + dc[2] - dc[3], dc[0] + dc[1] - dc[2] - dc[3],
                       dc[0] - dc[1] - dc[2] + dc[3]};
  // The transform applied twice gives four times its input and the decoder's half leaves two,
  // hence the 2 here against 1 for AC. Four DC values of 10 sum to 40; a level worth 20 halves
  // back to 10 in each block.
  for (int k = 0; k < 4; ++k) plane.dcLevels[k] = quantise(sums[k], multiplier, 2, rounding);
}

void reconstructChroma(ChromaPlane& plane, int quantiser, bool ac, uint8_t* pixels) {
  int16_t dc[4];
  chromaDcInverse(plane.dcLevels, dc);
  for (int n = 0; n < 4; ++n) {
    int16_t block[16] = {};
    block[0] = dc[n];
    // Without `ac` the AC levels of both planes are all zero, so there is nothing to copy.
    if (ac)
      for (int i = 1; i < 16; ++i) block[i] = plane.blocks[n].levels[i];
    addInverse(pixels + 4 * (n & 1) + 8 * 4 * (n >> 1), 8, block, chromaQuantiser(quantiser), DcKind::chromaDc);
  }
}

// Chroma, alike in both kinds of macroblock: returns its coded-block bits.
int codeChroma(const Macroblock& source, Macroblock& picture, int quantiser, int rounding, BitWriter& bits) {
  ChromaPlane planes[2];
  bool dc = false, ac = false;
  // Both planes are quantised before a bit is written, because one pair of flags covers them
  // together: a single AC level in one plane makes both send all their AC blocks.
  for (int p = 0; p < 2; ++p) {
    quantiseChroma(source.chroma[p], picture.chroma[p], quantiser, rounding, planes[p]);
    dc = dc || anyLevel(planes[p].dcLevels, 0, 4);
    for (const Block& block : planes[p].blocks) ac = ac || anyLevel(block.levels, 1, 16);
  }
  // With nothing to send, the picture keeps the chroma prediction as its reconstruction.
  if (!dc && !ac) return 0;
  for (int p = 0; p < 2; ++p) {
    reconstructChroma(planes[p], quantiser, ac, picture.chroma[p]);
    writeLevels(bits, planes[p].dcLevels, 0, Scan::chromaDc);
  }
  // The AC blocks of both planes follow the DC levels of both, so this can't be merged into the
  // loop above.
  if (ac)
    for (const ChromaPlane& plane : planes)
      for (const Block& block : plane.blocks) writeLevels(bits, block.levels, 1, Scan::zigzag);
  return ac ? 32 : 16;
}

uint8_t* lumaBlock(Macroblock& picture, int bx, int by) { return picture.luma + 4 * bx + 16 * 4 * by; }

// Two transforms: each block's AC levels are quantised directly, while the sixteen DC values form
// a 4x4 block of their own that is transformed again. The pixels are then rebuilt from the
// quantised DC, not from the targets, to match the decoder.
void codeIntraLuma(const Macroblock& source, Macroblock& picture, int quantiser, Residual& out) {
  const uint32_t multiplier = dequantiser(quantiser);
  Block blocks[16];
  int dcTargets[16];
  bool ac = false;
  for (int b = 0; b < 16; ++b) {
    transformBlock(source.luma, picture.luma, 16, b & 3, b >> 2, blocks[b]);
    for (int i = 1; i < 16; ++i) blocks[b].levels[i] = quantise(blocks[b].coefficients[i], multiplier, 1, kIntraRounding);
    ac = ac || anyLevel(blocks[b].levels, 1, 16);
    // The DC value whose fixed factor gives the block's mean residual (its
    // first coefficient is 13² times the residual's sum), rounded.
    const int64_t scaled = int64_t(blocks[b].coefficients[0]) * (1 << 20) / 169;
    // A residual of 4 in each pixel sums to 64, so the coefficient is 169 * 64 = 10816, `scaled`
    // is 64 * 2^20 = 67108864 and the divisor is 4158752: about 16.1, giving a target of 16. The
    // product needs 64 bits. Division truncates towards zero, so half the divisor is added with
    // the sign of `scaled`.
    const int64_t divisor = 16 * kLumaDcFactor;
    dcTargets[b] = int((scaled + (scaled < 0 ? -divisor : divisor) / 2) / divisor);
  }
  int dcCoefficients[16];
  forward(dcTargets, dcCoefficients);
  int16_t dcLevels[16];
  for (int i = 0; i < 16; ++i) dcLevels[i] = quantise(dcCoefficients[i], multiplier, 1, kIntraRounding);
  int16_t dc[16];
  lumaDcInverse(dcLevels, quantiser, dc);
  for (int b = 0; b < 16; ++b) {
    int16_t block[16] = {};
    block[0] = dc[b];
    if (ac)
      for (int i = 1; i < 16; ++i) block[i] = blocks[b].levels[i];
    addInverse(lumaBlock(picture, b & 3, b >> 2), 16, block, quantiser, DcKind::lumaDc);
  }
  writeLevels(out.levels, dcLevels, 0, Scan::zigzag);
  // One flag covers the macroblock: all sixteen blocks are written, empty ones too, row by row and
  // not by quarters as in codeMotionLuma().
  if (ac)
    for (const Block& block : blocks) writeLevels(out.levels, block.levels, 1, Scan::zigzag);
  out.codedBlocks = ac ? 15 : 0;
}

void codeMotionLuma(const Macroblock& source, Macroblock& picture, int quantiser, Residual& out) {
  const uint32_t multiplier = dequantiser(quantiser);
  Block blocks[16];  // in the decoder's order: 8x8 quarters, then 4x4 blocks in each
  // Here the DC stays in its block as an ordinary level, and each 8x8 quarter is sent or dropped
  // by itself.
  for (int quarter = 0; quarter < 4; ++quarter) {
    bool coded = false;
    for (int j = 0; j < 4; ++j) {
      Block& block = blocks[4 * quarter + j];
      // Quarter 3, j = 1 gives bx = 2 + 1 = 3 and by = 2 + 0 = 2.
      const int bx = 2 * (quarter & 1) + (j & 1), by = 2 * (quarter >> 1) + (j >> 1);
      transformBlock(source.luma, picture.luma, 16, bx, by, block);
      for (int i = 0; i < 16; ++i) block.levels[i] = quantise(block.coefficients[i], multiplier, 1, kMotionRounding);
      coded = coded || anyLevel(block.levels, 0, 16);
    }
    // A dropped quarter costs no level bits and keeps its prediction. In a coded one all four
    // blocks are written, even those without levels.
    if (!coded) continue;
    out.codedBlocks |= 1 << quarter;
    for (int j = 0; j < 4; ++j) {
      Block& block = blocks[4 * quarter + j];
      // addInverse() gets a copy, so that writeLevels() below still reads the levels as quantised.
      int16_t levels[16];
      for (int i = 0; i < 16; ++i) levels[i] = block.levels[i];
      addInverse(lumaBlock(picture, 2 * (quarter & 1) + (j & 1), 2 * (quarter >> 1) + (j >> 1)), 16, levels,
                 quantiser, DcKind::level);
      writeLevels(out.levels, block.levels, 0, Scan::zigzag);
    }
  }
}

}  // namespace

void codeResidual(const Macroblock& source, Macroblock& picture, int quantiser, Prediction prediction,
                  Residual& out) {
  // The caller may reuse `out` for several trials, and both the quarters and the chroma bits are
  // only ORed in.
  out.codedBlocks = 0;
  out.levels.clear();
  if (prediction == Prediction::intra)
    codeIntraLuma(source, picture, quantiser, out);
  else
    codeMotionLuma(source, picture, quantiser, out);
  // Luma must come first, as both append to the same bits. Chroma adds 16 or 32 above the four
  // luma bits: quarters 0 and 3 with chroma DC make 1 + 8 + 16 = 25.
  out.codedBlocks |=
      codeChroma(source, picture, quantiser, prediction == Prediction::intra ? kIntraRounding : kMotionRounding,
                 out.levels);
}

int64_t squaredError(const Macroblock& a, const Macroblock& b) {
  int64_t sum = 0;
  // The bytes are promoted to int before the subtraction, so negative differences square
  // correctly.
  for (int i = 0; i < 256; ++i) sum += (a.luma[i] - b.luma[i]) * (a.luma[i] - b.luma[i]);
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < 64; ++i) sum += (a.chroma[p][i] - b.chroma[p][i]) * (a.chroma[p][i] - b.chroma[p][i]);
  return sum;
}

}  // namespace qt::codecs::svq3
