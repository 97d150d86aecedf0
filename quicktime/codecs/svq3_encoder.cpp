// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/svq3_encoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "quicktime/codecs/packed_422_planes.h"
#include "quicktime/codecs/quality_level.h"
#include "quicktime/codecs/svq3_macroblock.h"
#include "quicktime/codecs/svq3_transform.h"

namespace qt::codecs::svq3 {
namespace {

// The coded-block patterns of predicted macroblocks, in the order of their codes.
constexpr uint8_t kMotionCodedBlocks[48] = {0,  16, 1,  2,  4,  8,  32, 3,  5,  10, 12, 15, 47, 7,  11, 13,
                                            14, 6,  9,  31, 35, 37, 42, 44, 33, 34, 36, 40, 39, 43, 45, 46,
                                            17, 18, 20, 24, 19, 21, 26, 28, 23, 27, 29, 30, 22, 25, 38, 41};
// Intra macroblock types of P frames come after the predicted ones.
constexpr uint32_t kIntraTypesInPredicted = 8;
constexpr uint32_t kMotion16x16 = 1;
constexpr int kSearchRange = 32;  // half pixels each way from the start of a search
// The slice header byte, its length and the zero byte after it.
constexpr size_t kFrameOverhead = 5;

uint32_t motionCodedBlocksCode(int codedBlocks) {
  for (uint32_t code = 0; code < 48; ++code)
    if (kMotionCodedBlocks[code] == codedBlocks) return code;
  return 0;
}

int median(int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

// Sixteen times the weight of a bit against squared error, the usual
// 0.85 · 2^((qp - 12) / 3), this quantiser standing near H.264's qp - 12;
// and sixteen times its square root, the weight against absolute error.
// Integers, so that every build makes the same choices.
constexpr int64_t kBitWeights[kMaxQuantiser + 1] = {
    14,  17,  22,   27,   34,   43,   54,   69,   86,   109,  137,  173,   218,   274,   345,   435,
    548, 691, 870, 1097, 1382, 1741, 2193, 2763, 3482, 4387, 5527, 6963, 8773, 11053, 13926, 17546};
constexpr int64_t kSearchBitWeights[kMaxQuantiser + 1] = {15, 17, 19, 21, 23, 26, 30, 33, 37, 42, 47,
                                                          53, 59, 66, 74, 83, 94, 105, 118, 132, 149, 167,
                                                          187, 210, 236, 265, 297, 334, 375, 421, 472, 530};

int64_t rateDistortion(const Macroblock& source, const Macroblock& picture, size_t bits, int quantiser) {
  return 16 * squaredError(source, picture) + kBitWeights[quantiser] * int64_t(bits);
}

void extendEdges(Plane& plane, int width, int height) {
  for (int y = 0; y < height; ++y) std::memset(plane.row(y) + width, plane.row(y)[width - 1], plane.width - width);
  for (int y = height; y < plane.height; ++y) std::memcpy(plane.row(y), plane.row(height - 1), plane.width);
}

void copyBlock(const Plane& plane, int x0, int y0, int size, uint8_t* out) {
  for (int y = 0; y < size; ++y) std::memcpy(out + size * y, plane.row(y0 + y) + x0, size);
}

void storeBlock(const uint8_t* block, int size, int x0, int y0, Plane& plane) {
  for (int y = 0; y < size; ++y) std::memcpy(plane.row(y0 + y) + x0, block + size * y, size);
}

int sumOfAbsoluteDifferences(const uint8_t* a, const uint8_t* b, int count) {
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += std::abs(a[i] - b[i]);
  return sum;
}

void putBigEndian(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(value >> (24 - 8 * i));
}

}  // namespace

struct Encoder::Choice {
  int64_t cost = std::numeric_limits<int64_t>::max();
  BitWriter bits;
  Macroblock picture;
  MotionVector vector;  // sixths of a pixel, as the decoder keeps it
};

Encoder::Encoder(int width, int height, int quantiser, int keyFrameRate)
    : width_(width),
      height_(height),
      mbWidth_((width + 15) / 16),
      mbHeight_((height + 15) / 16),
      quantiser_(std::clamp(quantiser, 0, kMaxQuantiser)),
      keyFrameRate_(keyFrameRate) {
  source_.allocate(mbWidth_, mbHeight_);
  reference_.allocate(mbWidth_, mbHeight_);
  current_.allocate(mbWidth_, mbHeight_);
  vectors_.resize(size_t(mbWidth_) * size_t(mbHeight_));
}

int quantiserFor(uint32_t quality) {
  constexpr int kQuantisers[] = {2, 4, 9, 13, 18, 24};
  return kQuantisers[qualityLevel(quality)];
}

size_t Encoder::maxFrameSize() const {
  // A slice's length has 24 bits; pictures stay well below four bytes a pixel.
  return std::min(size_t(width_) * size_t(height_) * 4 + 65536, size_t(1) << 24);
}

std::vector<uint8_t> Encoder::descriptionAtom() const {
  BitWriter header;
  header.bits(7, 3);  // the size follows
  header.bits(uint32_t(width_), 12);
  header.bits(uint32_t(height_), 12);
  header.bits(1, 1);  // half-pixel vectors
  header.bits(0, 1);  // no third-pixel vectors
  header.bits(0, 4);
  header.bits(1, 1);  // low delay: no B frames, each frame shown as it is decoded
  header.bits(0, 1);
  header.bits(0, 1);  // no extra bytes
  header.bits(0, 1);  // no watermark
  const std::vector<uint8_t>& bytes = header.bytes();
  std::vector<uint8_t> atom(16 + bytes.size());
  putBigEndian(atom.data(), uint32_t(atom.size()));
  std::memcpy(atom.data() + 4, "SMI SEQH", 8);
  putBigEndian(atom.data() + 12, uint32_t(bytes.size()));
  std::memcpy(atom.data() + 16, bytes.data(), bytes.size());
  return atom;
}

void Encoder::loadSource(const uint8_t* pixels, ptrdiff_t rowBytes) {
  const Planes planes{source_.luma.pixels.data(), source_.cb.pixels.data(), source_.cr.pixels.data(),
                      source_.luma.width, source_.cb.width};
  splitPacked422(pixels, rowBytes, width_, height_, planes, ChromaRows::even, Range::full);
  extendEdges(source_.luma, width_, height_);
  extendEdges(source_.cb, (width_ + 1) / 2, (height_ + 1) / 2);
  extendEdges(source_.cr, (width_ + 1) / 2, (height_ + 1) / 2);
}

void Encoder::encode(const uint8_t* pixels, ptrdiff_t rowBytes, std::vector<uint8_t>& frame, bool& keyFrame) {
  loadSource(pixels, rowBytes);
  keyFrame = frameNumber_ == 0 || keyFrameRate_ == 1 || (keyFrameRate_ > 1 && frameNumber_ % keyFrameRate_ == 0);
  BitWriter slice;
  // A coarser quantiser for a frame that would pass maxFrameSize().
  for (int quantiser = quantiser_;; ++quantiser) {
    slice.clear();
    codeFrame(keyFrame, quantiser, slice);
    if (slice.bytes().size() + kFrameOverhead <= maxFrameSize() || quantiser == kMaxQuantiser) break;
  }
  ++frameNumber_;
  std::swap(reference_, current_);
  // The slice, then a zero byte: the decoder looks for another slice header
  // when fewer than 8 bits are left, and this keeps the last macroblock's
  // bits from looking like the end.
  std::vector<uint8_t> data = slice.bytes();
  data.push_back(0);
  const size_t size = data.size();
  const int lengthBytes = size < (1u << 8) ? 1 : size < (1u << 16) ? 2 : 3;
  frame.resize(1 + size_t(lengthBytes) + size);
  frame[0] = uint8_t(0x01 | lengthBytes << 5);  // a slice, its length in `lengthBytes` bytes
  for (int i = 0; i < lengthBytes; ++i) frame[size_t(1 + i)] = uint8_t(size >> (8 * (lengthBytes - 1 - i)));
  // The decoder takes the last length bytes after the first as the slice's start.
  uint8_t* body = frame.data() + 1 + lengthBytes;
  const size_t moved = size_t(lengthBytes - 1);
  std::memcpy(body, data.data() + moved, size - moved);
  std::memcpy(body + size - moved, data.data(), moved);
}

void Encoder::codeFrame(bool key, int quantiser, BitWriter& slice) {
  slice.ue(key ? 2 : 0);  // I or P
  slice.bits(0, 1);       // not encrypted
  slice.bits(uint32_t(frameNumber_ & 0xFF), 8);
  slice.bits(uint32_t(quantiser), 5);
  slice.bits(0, 1);  // one quantiser for the frame
  slice.bits(0, 4);
  slice.bits(0, 1);  // no extra bytes
  for (int mbY = 0; mbY < mbHeight_; ++mbY)
    for (int mbX = 0; mbX < mbWidth_; ++mbX) codeMacroblock(key, mbX, mbY, quantiser, slice);
}

void Encoder::codeMacroblock(bool key, int mbX, int mbY, int quantiser, BitWriter& slice) {
  copyBlock(source_.luma, 16 * mbX, 16 * mbY, 16, sourceBlock_.luma);
  copyBlock(source_.cb, 8 * mbX, 8 * mbY, 8, sourceBlock_.chroma[0]);
  copyBlock(source_.cr, 8 * mbX, 8 * mbY, 8, sourceBlock_.chroma[1]);
  Choice best;
  tryIntra(mbX, mbY, quantiser, !key, best);
  if (!key) tryMotion(mbX, mbY, quantiser, best);
  slice.append(best.bits);
  storeBlock(best.picture.luma, 16, 16 * mbX, 16 * mbY, current_.luma);
  storeBlock(best.picture.chroma[0], 8, 8 * mbX, 8 * mbY, current_.cb);
  storeBlock(best.picture.chroma[1], 8, 8 * mbX, 8 * mbY, current_.cr);
  vectors_[size_t(mbY) * size_t(mbWidth_) + size_t(mbX)] = best.vector;
}

void Encoder::tryIntra(int mbX, int mbY, int quantiser, bool predictedFrame, Choice& best) {
  // The modes whose predictions come nearest the source, by absolute error,
  // are coded and weighed in full: two in key frames, one in the others
  // (where intra macroblocks are few).
  struct Candidate {
    IntraMode mode;
    int error;
  };
  Candidate candidates[4];
  int count = 0;
  Choice trial;
  for (const IntraMode mode : {IntraMode::dc, IntraMode::vertical, IntraMode::horizontal, IntraMode::plane}) {
    if (!intraModeAllowed(mode, mbX, mbY)) continue;
    predictIntra(current_, mbX, mbY, mode, trial.picture);
    candidates[count++] = {mode, sumOfAbsoluteDifferences(trial.picture.luma, sourceBlock_.luma, 256)};
  }
  std::stable_sort(candidates, candidates + count,
                   [](const Candidate& a, const Candidate& b) { return a.error < b.error; });
  Residual residual;
  for (int i = 0; i < std::min(count, predictedFrame ? 1 : 2); ++i) {
    const IntraMode mode = candidates[i].mode;
    predictIntra(current_, mbX, mbY, mode, trial.picture);
    codeResidual(sourceBlock_, trial.picture, quantiser, Prediction::intra, residual);
    trial.bits.clear();
    const uint32_t type = 1 + uint32_t(mode) + 4 * uint32_t(residual.codedBlocks >> 4) +
                          (residual.codedBlocks & 15 ? 12 : 0);
    trial.bits.ue(type + (predictedFrame ? kIntraTypesInPredicted : 0));
    trial.bits.se(0);  // the quantiser stays
    trial.bits.append(residual.levels);
    trial.cost = rateDistortion(sourceBlock_, trial.picture, trial.bits.bitCount(), quantiser);
    trial.vector = {};
    if (trial.cost < best.cost) std::swap(best, trial);
  }
}

MotionVector Encoder::predictedVector(int mbX, int mbY) const {
  const auto at = [&](int x, int y) { return vectors_[size_t(y) * size_t(mbWidth_) + size_t(x)]; };
  const MotionVector left = mbX > 0 ? at(mbX - 1, mbY) : MotionVector{};
  if (mbY == 0) return left;
  const MotionVector top = at(mbX, mbY - 1);
  const MotionVector diagonal = mbX + 1 < mbWidth_ ? at(mbX + 1, mbY - 1) : mbX > 0 ? at(mbX - 1, mbY - 1)
                                                                                   : MotionVector{};
  return {median(left.x, top.x, diagonal.x), median(left.y, top.y, diagonal.y)};
}

MotionVector Encoder::searchMotion(int mbX, int mbY, MotionVector predicted, int quantiser) {
  uint8_t moved[256];
  const auto cost = [&](MotionVector v) {
    predictMotionLuma(reference_, mbX, mbY, v, moved);
    return 16 * int64_t(sumOfAbsoluteDifferences(moved, sourceBlock_.luma, 256)) +
           kSearchBitWeights[quantiser] * (seLength(v.x - predicted.x) + seLength(v.y - predicted.y));
  };
  const auto allowed = [&](MotionVector v) {
    return std::abs(v.x) <= 2 * kSearchRange && std::abs(v.y) <= 2 * kSearchRange &&
           motionInBounds(reference_, mbX, mbY, v);
  };
  MotionVector best{};
  int64_t bestCost = cost(best);
  const MotionVector whole{predicted.x & ~1, predicted.y & ~1};
  if (allowed(whole) && !(whole == best)) {
    const int64_t c = cost(whole);
    if (c < bestCost) bestCost = c, best = whole;
  }
  // Whole pixels by a shrinking diamond, then the half pixels around the best.
  for (int step = 8; step >= 2; step /= 2) {
    for (bool moved_ = true; moved_;) {
      moved_ = false;
      const MotionVector centre = best;
      for (const MotionVector d : {MotionVector{step, 0}, {-step, 0}, {0, step}, {0, -step}}) {
        const MotionVector v{centre.x + d.x, centre.y + d.y};
        if (!allowed(v)) continue;
        const int64_t c = cost(v);
        if (c < bestCost) bestCost = c, best = v, moved_ = true;
      }
    }
  }
  const MotionVector centre = best;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const MotionVector v{centre.x + dx, centre.y + dy};
      if ((dx || dy) && allowed(v)) {
        const int64_t c = cost(v);
        if (c < bestCost) bestCost = c, best = v;
      }
    }
  return best;
}

void Encoder::tryMotion(int mbX, int mbY, int quantiser, Choice& best) {
  Choice trial;
  // Skipped: the macroblock of the last picture where it was, nothing sent.
  predictMotion(reference_, mbX, mbY, {}, trial.picture);
  trial.bits.clear();
  trial.bits.ue(0);
  trial.cost = rateDistortion(sourceBlock_, trial.picture, 1, quantiser);
  trial.vector = {};
  if (trial.cost < best.cost) std::swap(best, trial);

  // The decoder predicts the vector in sixths of a pixel, keeps the
  // prediction inside the picture and rounds it to half pixels.
  MotionVector predicted = predictedVector(mbX, mbY);
  const int x0 = 16 * mbX, y0 = 16 * mbY;
  predicted.x = std::clamp(predicted.x, -6 * x0, 6 * (reference_.luma.width - 16) - 6 * x0);
  predicted.y = std::clamp(predicted.y, -6 * y0, 6 * (reference_.luma.height - 16) - 6 * y0);
  const MotionVector predictedHalf{floorDivide(predicted.x + 1, 3), floorDivide(predicted.y + 1, 3)};
  const MotionVector vector = searchMotion(mbX, mbY, predictedHalf, quantiser);
  predictMotion(reference_, mbX, mbY, vector, trial.picture);
  Residual residual;
  codeResidual(sourceBlock_, trial.picture, quantiser, Prediction::motion, residual);
  trial.bits.clear();
  trial.bits.ue(kMotion16x16);
  trial.bits.bits(1, 1);  // half-pixel vector
  trial.bits.se(vector.y - predictedHalf.y);
  trial.bits.se(vector.x - predictedHalf.x);
  trial.bits.ue(motionCodedBlocksCode(residual.codedBlocks));
  trial.bits.append(residual.levels);
  trial.cost = rateDistortion(sourceBlock_, trial.picture, trial.bits.bitCount(), quantiser);
  trial.vector = {3 * vector.x, 3 * vector.y};
  if (trial.cost < best.cost) std::swap(best, trial);
}

}  // namespace qt::codecs::svq3
