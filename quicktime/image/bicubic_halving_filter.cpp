// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/image/bicubic_halving_filter.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace qt {

namespace {

int64_t roundedDiv(int64_t a, int64_t b) { return (a >= 0 ? a + (b >> 1) : a - (b >> 1)) / b; }

int log2Of(int64_t v) {
  int n = 0;
  while (v > 1) {
    v >>= 1;
    ++n;
  }
  return n;
}

// libswscale pads its filters to its vector code's multiple of taps; the
// taps that padding keeps are part of the normalisation, so the multiple
// matters. Four on x86 and ARM, whose vector code it has.
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86) || defined(__aarch64__)
constexpr int kTapAlignment = 4;
#else
constexpr int kTapAlignment = 1;
#endif

// Bicubic weight (B = 0, C = 0.6, libswscale's defaults) at distance `d`,
// in units of 1 << 30 output samples, scaled to `one`.
int64_t bicubicWeight(int64_t d, int64_t one) {
  const int64_t B = 0;
  const int64_t C = int64_t(0.6 * (1 << 24));
  if (d >= int64_t(1) << 31) return 0;
  const int64_t dd = (d * d) >> 30;
  const int64_t ddd = (dd * d) >> 30;
  int64_t weight;
  if (d < int64_t(1) << 30)
    weight = (12 * (1 << 24) - 9 * B - 6 * C) * ddd + (-18 * (1 << 24) + 12 * B + 6 * C) * dd +
             (6 * (1 << 24) - 2 * B) * (int64_t(1) << 30);
  else
    weight = (-B - 6 * C) * ddd + (6 * B + 30 * C) * dd + (-12 * B - 48 * C) * d + (8 * B + 24 * C) * (int64_t(1) << 30);
  return weight / ((int64_t(1) << 54) / one);
}

// The run of half samples around the middle that share the middle one's
// coefficients and step two full samples each.
void findRegularPart(HalvingFilter& f) {
  const int half = int(f.positions.size()), middle = half / 2;
  f.offset = f.positions[size_t(middle)] - 2 * middle;
  const auto regular = [&](int i) {
    return f.positions[size_t(i)] == 2 * i + f.offset &&
           std::equal(f.coefficients.begin() + ptrdiff_t(i) * f.taps, f.coefficients.begin() + ptrdiff_t(i + 1) * f.taps,
                      f.coefficients.begin() + ptrdiff_t(middle) * f.taps);
  };
  f.regularBegin = middle;
  while (f.regularBegin > 0 && regular(f.regularBegin - 1)) --f.regularBegin;
  f.regularEnd = middle + 1;
  while (f.regularEnd < half && regular(f.regularEnd)) ++f.regularEnd;
}

}  // namespace

bool makeHalvingFilter(int width, HalvingFilter& out) {
  const int srcW = width, dstW = (width + 1) / 2;
  if (srcW <= 0) return false;
  const int64_t xInc = ((int64_t(srcW) << 16) + (dstW >> 1)) / dstW;
  const int64_t fone = int64_t(1) << (54 - std::min(log2Of(srcW / dstW), 8));
  // Full and half samples both sit at 128 (in 256ths of a full sample)
  // from the left edge of their first full sample.
  const int64_t position = 128;
  int size;
  std::vector<int64_t> filter;
  std::vector<int32_t> pos;
  try {
    pos.resize(size_t(dstW));
    if (std::llabs(xInc - 0x10000) < 10) {
      size = 1;
      filter.assign(size_t(dstW), fone);
      for (int i = 0; i < dstW; ++i) pos[size_t(i)] = i;
    } else {
      size = 1 + (4 * srcW + dstW - 1) / dstW;
      size = std::max(std::min(size, srcW - 2), 1);
      filter.resize(size_t(dstW) * size_t(size));
      int64_t xDstInSrc = ((position * xInc) >> 7) - ((position * 0x10000) >> 7);
      for (int i = 0; i < dstW; ++i) {
        int xx = int((xDstInSrc - (size - 2) * (int64_t(1) << 16)) / (1 << 17));
        pos[size_t(i)] = xx;
        for (int j = 0; j < size; ++j, ++xx) {
          int64_t d = std::llabs(int64_t(xx) * (1 << 17) - xDstInSrc) << 13;
          if (xInc > 1 << 16) d = d * dstW / srcW;
          filter[size_t(i) * size + j] = bicubicWeight(d, fone);
        }
        xDstInSrc += 2 * xInc;
      }
    }

    // Near-zero taps trimmed from the left (moving the filter) and counted on the right.
    const double cutOff = 0.002 * double(fone);
    int minSize = 0;
    for (int i = dstW - 1; i >= 0; --i) {
      int64_t* f = &filter[size_t(i) * size];
      int kept = size;
      int64_t sum = 0;
      for (int j = 0; j < size; ++j) {
        sum += std::llabs(f[0]);
        if (double(sum) > cutOff) break;
        if (i < dstW - 1 && pos[size_t(i)] >= pos[size_t(i) + 1]) break;
        for (int k = 1; k < size; ++k) f[k - 1] = f[k];
        f[size - 1] = 0;
        ++pos[size_t(i)];
      }
      sum = 0;
      for (int j = size - 1; j > 0; --j) {
        sum += std::llabs(f[j]);
        if (double(sum) > cutOff) break;
        --kept;
      }
      minSize = std::max(minSize, kept);
    }
    const int taps = (minSize + kTapAlignment - 1) & ~(kTapAlignment - 1);
    std::vector<int64_t> cut(size_t(dstW) * taps, 0);
    for (int i = 0; i < dstW; ++i)
      for (int j = 0; j < std::min(taps, size); ++j) cut[size_t(i) * taps + j] = filter[size_t(i) * size + j];

    // Taps that fall outside the row go to its first or last sample.
    for (int i = 0; i < dstW; ++i) {
      int64_t* f = &cut[size_t(i) * taps];
      int32_t& p = pos[size_t(i)];
      if (p < 0) {
        for (int j = 1; j < taps; ++j) {
          const int left = std::max(j + p, 0);
          f[left] += f[j];
          f[j] = 0;
        }
        p = 0;
      }
      if (p + taps > srcW) {
        const int shift = p + std::min(taps - srcW, 0);
        int64_t acc = 0;
        for (int j = taps - 1; j >= 0; --j)
          if (p + j >= srcW) {
            acc += f[j];
            f[j] = 0;
          }
        for (int j = taps - 1; j >= 0; --j) f[j] = j < shift ? 0 : f[j - shift];
        p -= shift;
        f[srcW - 1 - p] += acc;
      }
    }

    // Normalised to 1 << 14, each tap's rounding error carried to the next.
    // Built aside, so that a filter left by a failure is never taken for
    // one of this width.
    HalvingFilter made;
    made.width = width;
    made.taps = taps;
    made.positions = std::move(pos);
    made.coefficients.assign(size_t(dstW) * taps, 0);
    const int64_t one = 1 << 14;
    for (int i = 0; i < dstW; ++i) {
      const int64_t* f = &cut[size_t(i) * taps];
      int64_t sum = 0;
      for (int j = 0; j < taps; ++j) sum += f[j];
      sum = (sum + one / 2) / one;
      if (!sum) sum = 1;
      int64_t error = 0;
      for (int j = 0; j < taps; ++j) {
        const int64_t v = f[j] + error;
        const int64_t rounded = roundedDiv(v, sum);
        made.coefficients[size_t(i) * taps + j] = int16_t(rounded);
        error = v - rounded * sum;
      }
    }
    findRegularPart(made);
    out = std::move(made);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace qt
