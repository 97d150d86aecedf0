// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/core/time_conversion.h"

#include <limits>

namespace qt {
namespace {

constexpr uint64_t kSaturated = std::numeric_limits<uint64_t>::max();

struct Product {
  uint64_t high = 0;
  uint64_t low = 0;
};

// 64 × 64 → 128 bits from 32-bit halves: no compiler has a 128-bit type on every target we build.
Product multiply(uint64_t a, uint64_t b) {
  const uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32;
  const uint64_t bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
  const uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh, highLow = aHigh * bLow;
  // Sums the three parts that land in bits 32 to 63. Each is below 2^32, so the sum cannot
  // overflow, and its upper half is the carry into the high word.
  const uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFFu) + (highLow & 0xFFFFFFFFu);
  return {aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
          (middle << 32) | (lowLow & 0xFFFFFFFFu)};
}

Product add(const Product& a, const Product& b) {
  const uint64_t low = a.low + b.low;
  return {a.high + b.high + (low < a.low ? 1 : 0), low};
}

bool atLeast(const Product& a, const Product& b) { return a.high != b.high ? a.high > b.high : a.low >= b.low; }

struct Division {
  bool fits = false;  // the quotient fits in 64 bits and the divisor is not 0
  uint64_t quotient = 0;
  uint64_t remainder = 0;
};

Division divide(const Ratio& r) {
  const Product product = multiply(r.value, r.numerator);
  // The quotient fits in 64 bits exactly when the high half is below the divisor.
  if (r.denominator == 0 || product.high >= r.denominator) return {};
  Division d{true, 0, product.high};
  for (int bit = 63; bit >= 0; --bit) {
    const bool carry = (d.remainder >> 63) != 0;
    d.remainder = (d.remainder << 1) | ((product.low >> bit) & 1);
    d.quotient <<= 1;
    if (carry || d.remainder >= r.denominator) {
      d.remainder -= r.denominator;
      d.quotient |= 1;
    }
  }
  return d;
}

}  // namespace

uint64_t mulDiv(uint64_t value, uint64_t numerator, uint64_t denominator, Rounding rounding) {
  const Division d = divide({value, numerator, denominator});
  if (!d.fits) return kSaturated;
  if (rounding == Rounding::up && d.remainder != 0) return d.quotient == kSaturated ? kSaturated : d.quotient + 1;
  return d.quotient;
}

uint64_t roundedSum(const Ratio& first, const Ratio& second) {
  constexpr uint64_t kLargestDenominator = (uint64_t(1) << 63) - 1;
  if (first.denominator > kLargestDenominator || second.denominator > kLargestDenominator) return kSaturated;
  const Division a = divide(first), b = divide(second);
  if (!a.fits || !b.fits || a.quotient > kSaturated - b.quotient) return kSaturated;
  // The fractions ra/da + rb/db lie in [0, 2): the sum rounds up once at 1/2
  // and once more at 3/2, compared as 2 (ra db + rb da) against da db and
  // 3 da db, each below 2^128 for denominators below 2^63.
  const Product cross = add(multiply(a.remainder, second.denominator), multiply(b.remainder, first.denominator));
  const Product twice = add(cross, cross);
  const Product whole = multiply(first.denominator, second.denominator);
  const uint64_t carried = (atLeast(twice, whole) ? 1 : 0) + (atLeast(twice, add(add(whole, whole), whole)) ? 1 : 0);
  const uint64_t sum = a.quotient + b.quotient;
  return sum > kSaturated - carried ? kSaturated : sum + carried;
}

uint64_t usableTimeScale(TimeScale scale) { return scale > 0 ? uint64_t(scale) : 1; }

uint64_t convertTime(uint64_t time, TimeScale from, TimeScale to, Rounding rounding) {
  return mulDiv(time, usableTimeScale(to), usableTimeScale(from), rounding);
}

}  // namespace qt
