/*
 * Converts times by one multiplication and one division, with the full 128-bit product kept in
 * between so that only the final rounding loses anything.
 */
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

}  // namespace

uint64_t mulDiv(uint64_t value, uint64_t numerator, uint64_t denominator, Rounding rounding) {
  const Product product = multiply(value, numerator);
  // The quotient fits in 64 bits exactly when the high half is below the divisor.
  if (denominator == 0 || product.high >= denominator) return kSaturated;
  uint64_t remainder = product.high;
  uint64_t quotient = 0;
  for (int bit = 63; bit >= 0; --bit) {
    const bool carry = (remainder >> 63) != 0;
    remainder = (remainder << 1) | ((product.low >> bit) & 1);
    quotient <<= 1;
    // A bit shifted out means the true remainder is at least 2^64, hence above the divisor; the
    // unsigned subtraction then wraps to the right value.
    if (carry || remainder >= denominator) {
      remainder -= denominator;
      quotient |= 1;
    }
  }
  // For 10 × 3 ÷ 4 the loop leaves quotient 7 and remainder 2, so rounding up gives 8.
  if (rounding == Rounding::up && remainder != 0) return quotient == kSaturated ? kSaturated : quotient + 1;
  return quotient;
}

uint64_t usableTimeScale(TimeScale scale) { return scale > 0 ? uint64_t(scale) : 1; }

uint64_t convertTime(uint64_t time, TimeScale from, TimeScale to, Rounding rounding) {
  return mulDiv(time, usableTimeScale(to), usableTimeScale(from), rounding);
}

}  // namespace qt
