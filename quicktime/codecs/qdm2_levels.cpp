// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/qdm2_levels.h"

#include <algorithm>
#include <cmath>

namespace qt::codecs::qdm2 {
namespace {

// The decoder's levels, close to a 3 dB step each.
constexpr float kLevels[kTopIndex + 1] = {
    0.17677669f, 0.42677650f, 0.60355347f, 0.85355347f, 1.20710683f, 1.68359375f, 2.37500000f, 3.36718750f,
    4.75000000f, 6.73437500f, 9.50000000f, 13.4687500f, 19.0000000f, 26.9375000f, 38.0000000f, 53.8750000f,
    76.0000000f, 107.750000f, 152.000000f, 215.500000f, 304.000000f, 431.000000f, 608.000000f, 862.000000f,
    1216.00000f, 1724.00000f, 2432.00000f, 3448.00000f, 4864.00000f, 6896.00000f, 9728.00000f, 13792.0000f,
    19456.0000f, 27584.0000f, 38912.0000f, 55168.0000f, 77824.0000f, 110336.000f, 155648.000f, 220672.000f,
    311296.000f, 441344.000f, 622592.000f, 882688.000f, 1245184.00f, 1765376.00f, 2490368.00f,
};

// Which coefficients a subband's index mixes, and their weights out of 256
// (the decoder's tables at the bit rates written here).
constexpr uint8_t kCoefficientOf[kSubbands] = {0, 1, 2, 3, 4, 4, 5, 5};
constexpr uint16_t kWeights[kCoefficients][kSubbands] = {
    {256, 0, 0, 0, 0, 0, 0, 0}, {0, 256, 0, 0, 0, 0, 0, 0}, {0, 0, 256, 0, 0, 0, 0, 0},
    {0, 0, 0, 256, 0, 0, 0, 0}, {0, 0, 0, 0, 256, 256, 0, 0}, {0, 0, 0, 0, 0, 0, 256, 171},
};
// The subband each coefficient is set from: where it weighs 256. (The
// decoder would mix a seventh into the last subband, which it never reads
// at these rates: it stays 0.)
constexpr int kAnchor[kCoefficients] = {0, 1, 2, 3, 4, 6};

// The codes with codes of their own: packet-wide 5 to 22, per eighth 11 to
// 22; the decoder subtracts a packet-wide code and a per-eighth code less 32
// (-16 where it reads none) from the envelope's index.
constexpr int kHighFirst = 5, kHighLast = 22, kMidFirst = 11, kMidLast = 22;
constexpr unsigned kNeutralHigh = 16;

// The envelope's index at `band`, with the decoder's integer arithmetic.
int envelopeIndex(const ChannelLevels& l, int band, int eighth) {
  const int c = kCoefficientOf[band];
  int sum = l.coefficients[c][eighth] * kWeights[c][band];
  if (c + 1 < kCoefficients) sum += l.coefficients[c + 1][eighth] * kWeights[c + 1][band];
  if (sum < 0) sum += 0xff;
  return int8_t((sum / 256) & 0xff);
}

// What playing at `index` instead of `want` costs, in the sound's energy:
// each index above doubles the quantising noise, each one below clips the
// loudest samples, worse; beyond the table, the level is silence.
double miss(int index, int want) {
  if (index > kTopIndex) return HUGE_VAL;
  const double level = kLevels[want];
  // Powers of two by ldexp, exact in every maths library: ties break alike in every build.
  return level * level * std::ldexp(1.0, index >= want ? index - want : 2 * (want - index));
}

}  // namespace

int peakIndex(float peak) {
  int index = 0;
  while (index < kTopIndex && kLevels[index] < peak) ++index;
  return index;
}

float levelOf(int index) {
  // As the decoder looks it up: six bits of the index, silence past the table.
  if (index < 0 || (index & 63) > kTopIndex) return 0.0f;
  return kLevels[index & 63];
}

ChannelLevels chooseLevels(const int wants[kSubbands][kEighths]) {
  ChannelLevels l;
  const auto& need = wants;
  // Each coefficient from the subband it sets alone; then raised where a
  // subband between two lies further above them than its adjustments reach
  // (a lone tone), by the coefficient that weighs most there.
  for (int e = 0; e < kEighths; ++e) {
    for (int c = 0; c < kCoefficients; ++c) l.coefficients[c][e] = need[kAnchor[c]][e];
    l.coefficients[4][e] = std::max(need[4][e], need[5][e]);
    for (int b = 4; b < kSubbands; ++b) {
      const int reach = b < 4 + kMidLevels ? 16 : int(kNeutralHigh) - kHighFirst;
      const int c = kCoefficientOf[b];
      const bool next = c + 1 < kCoefficients && kWeights[c + 1][b] > kWeights[c][b];
      int& coefficient = l.coefficients[next ? c + 1 : c][e];
      while (envelopeIndex(l, b, e) + reach < need[b][e] && coefficient < kTopIndex + 6) ++coefficient;
    }
  }
  int base[kSubbands][kEighths];
  for (int b = 0; b < kSubbands; ++b)
    for (int e = 0; e < kEighths; ++e) base[b][e] = envelopeIndex(l, b, e);
  for (int b = 0; b < 4; ++b)
    for (int e = 0; e < kEighths; ++e) l.index[b][e] = base[b][e];
  // Subbands from the 5th with codes per eighth: the packet-wide code that
  // lets them come closest to each eighth's need.
  for (int b = 4; b < 4 + kMidLevels; ++b) {
    double bestCost = HUGE_VAL;
    for (int h = kHighFirst; h <= kHighLast; ++h) {
      double cost = 0;
      unsigned mids[kEighths];
      int indices[kEighths];
      for (int e = 0; e < kEighths; ++e) {
        const int m = std::clamp(32 - h - (need[b][e] - base[b][e]), kMidFirst, kMidLast);
        mids[e] = unsigned(m);
        indices[e] = base[b][e] + 32 - h - m;
        cost += miss(indices[e], need[b][e]);
      }
      if (cost < bestCost) {
        bestCost = cost;
        l.high[b - 4] = unsigned(h);
        for (int e = 0; e < kEighths; ++e) l.mid[b - 4][e] = mids[e], l.index[b][e] = indices[e];
      }
    }
  }
  // The last: the packet-wide code alone (the decoder's per-eighth one is
  // then less 16).
  for (int b = 4 + kMidLevels; b < kSubbands; ++b) {
    double bestCost = HUGE_VAL;
    for (int h = kHighFirst; h <= kHighLast; ++h) {
      double cost = 0;
      for (int e = 0; e < kEighths; ++e) cost += miss(base[b][e] + int(kNeutralHigh) - h, need[b][e]);
      if (cost < bestCost) {
        bestCost = cost;
        l.high[b - 4] = unsigned(h);
        for (int e = 0; e < kEighths; ++e) l.index[b][e] = base[b][e] + int(kNeutralHigh) - h;
      }
    }
  }
  return l;
}

void writeCoefficients(BitWriter& bits, const int row[kEighths]) {
  levelCodes().write(bits, unsigned(row[0]));
  for (int e = 1; e < kEighths; ++e) {
    runCodes().write(bits, 0);  // a run of one: each value set on its own
    const int d = row[e] - row[e - 1];
    differenceCodes().write(bits, unsigned(d > 0 ? 2 * d - 1 : -2 * d));
  }
}

}  // namespace qt::codecs::qdm2
