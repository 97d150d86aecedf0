// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/qdm2_analysis.h"

#include <algorithm>

namespace qt::codecs::qdm2 {
namespace {

// Half of the synthesis window, in units of 2^-16, as the MPEG audio
// decoders hold it; the other half mirrors it.
constexpr int32_t kHalfWindow[257] = {
    0, -1, -1, -1, -1, -1, -1, -2, -2, -2, -2, -3,
    -3, -4, -4, -5, -5, -6, -7, -7, -8, -9, -10, -11,
    -13, -14, -16, -17, -19, -21, -24, -26, -29, -31, -35, -38,
    -41, -45, -49, -53, -58, -63, -68, -73, -79, -85, -91, -97,
    -104, -111, -117, -125, -132, -139, -147, -154, -161, -169, -176, -183,
    -190, -196, -202, -208, 213, 218, 222, 225, 227, 228, 228, 227,
    224, 221, 215, 208, 200, 189, 177, 163, 146, 127, 106, 83,
    57, 29, -2, -36, -72, -111, -153, -197, -244, -294, -347, -401,
    -459, -519, -581, -645, -711, -779, -848, -919, -991, -1064, -1137, -1210,
    -1283, -1356, -1428, -1498, -1567, -1634, -1698, -1759, -1817, -1870, -1919, -1962,
    -2001, -2032, -2057, -2075, -2085, -2087, -2080, -2063, 2037, 2000, 1952, 1893,
    1822, 1739, 1644, 1535, 1414, 1280, 1131, 970, 794, 605, 402, 185,
    -45, -288, -545, -814, -1095, -1388, -1692, -2006, -2330, -2663, -3004, -3351,
    -3705, -4063, -4425, -4788, -5153, -5517, -5879, -6237, -6589, -6935, -7271, -7597,
    -7910, -8209, -8491, -8755, -8998, -9219, -9416, -9585, -9727, -9838, -9916, -9959,
    -9966, -9935, -9863, -9750, -9592, -9389, -9139, -8840, -8492, -8092, -7640, -7134,
    6574, 5959, 5288, 4561, 3776, 2935, 2037, 1082, 70, -998, -2122, -3300,
    -4533, -5818, -7154, -8540, -9975, -11455, -12980, -14548, -16155, -17799, -19478, -21189,
    -22929, -24694, -26482, -28289, -30112, -31947, -33791, -35640, -37489, -39336, -41176, -43006,
    -44821, -46617, -48390, -50137, -51853, -53534, -55178, -56778, -58333, -59838, -61289, -62684,
    -64019, -65290, -66494, -67629, -68692, -69679, -70590, -71420, -72169, -72835, -73415, -73908,
    -74313, -74630, -74856, -74992, 75038,};

// cos(jπ/64) for j from 0 to 32, written out: the library's builds, whatever
// their maths library, then code the same bytes.
constexpr double kQuarterCosines[33] = {
    1.0, 0.9987954562051724, 0.9951847266721969, 0.989176509964781,
    0.9807852804032304, 0.970031253194544, 0.9569403357322088, 0.9415440651830208,
    0.9238795325112867, 0.9039892931234433, 0.881921264348355, 0.8577286100002721,
    0.8314696123025452, 0.8032075314806449, 0.773010453362737, 0.7409511253549591,
    0.7071067811865476, 0.6715589548470183, 0.6343932841636455, 0.5956993044924335,
    0.5555702330196023, 0.5141027441932217, 0.4713967368259978, 0.4275550934302822,
    0.38268343236508984, 0.33688985339222005, 0.29028467725446233, 0.24298017990326398,
    0.19509032201612833, 0.14673047445536175, 0.09801714032956077, 0.049067674327418126,
    6.123233995736766e-17,
};

// cos(jπ/64) for any j, from the quarter wave.
double cosine(int j) {
  j = ((j % 128) + 128) % 128;
  if (j > 64) j = 128 - j;
  return j <= 32 ? kQuarterCosines[j] : -kQuarterCosines[64 - j];
}

struct Tables {
  // The window's taps that meet the samples which are not zero, every fourth
  // (the analysis window is the synthesis one over 32), and the cosine
  // modulation of the low subbands at those taps' folds.
  static constexpr int kTaps = SubbandAnalysis::kWindow / 4, kFolds = 64 / 4;
  std::array<float, kTaps> window;
  float matrix[SubbandAnalysis::kLowBands][kFolds];
  Tables() {
    constexpr double kScale = 1.0 / (32.0 * 65536.0);
    std::array<float, SubbandAnalysis::kWindow> whole{};
    for (int i = 0; i < 257; ++i) {
      whole[size_t(i)] = float(kHalfWindow[i] * kScale);
      // The mirrored half changes sign, but for the taps 64 apart from the middle.
      if (i != 0) whole[size_t(512 - i)] = float((i % 64 != 0 ? -kHalfWindow[i] : kHalfWindow[i]) * kScale);
    }
    for (int i = 0; i < kTaps; ++i) window[size_t(i)] = whole[size_t(4 * i)];
    for (int k = 0; k < SubbandAnalysis::kLowBands; ++k)
      for (int i = 0; i < kFolds; ++i) matrix[k][i] = float(cosine((2 * k + 1) * (4 * i - 16)));
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

}  // namespace

SubbandAnalysis::SubbandAnalysis() { (void)tables(); }

void SubbandAnalysis::analyse(const float* frames, float bands[kLowBands]) {
  const Tables& t = tables();
  std::copy_backward(history_.begin(), history_.end() - kFrames, history_.end());
  for (int i = 0; i < kFrames; ++i) history_[size_t(kFrames - 1 - i)] = frames[i];
  float folded[Tables::kFolds];
  for (int i = 0; i < Tables::kFolds; ++i) {
    float sum = 0;
    for (int j = 0; j < 8; ++j) sum += t.window[size_t(i + Tables::kFolds * j)] * history_[size_t(i + Tables::kFolds * j)];
    folded[i] = sum;
  }
  for (int k = 0; k < kLowBands; ++k) {
    float sum = 0;
    for (int i = 0; i < Tables::kFolds; ++i) sum += t.matrix[k][i] * folded[i];
    bands[k] = sum;
  }
}

}  // namespace qt::codecs::qdm2
