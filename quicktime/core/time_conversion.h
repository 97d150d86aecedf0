// SPDX-License-Identifier: LGPL-2.1-or-later
// Exact time arithmetic for converting between time scales, in 64 bits.
#pragma once

#include <cstdint>

#include "quicktime/core/mac_types.h"

namespace qt {

enum class Rounding { down, up };

// value × numerator ÷ denominator, exact (the product is kept in 128 bits) and
// rounded as asked. A result that does not fit, or a zero denominator, gives UINT64_MAX.
uint64_t mulDiv(uint64_t value, uint64_t numerator, uint64_t denominator, Rounding rounding);

// value × numerator ÷ denominator, kept exact as a fraction.
struct Ratio {
  uint64_t value = 0;
  uint64_t numerator = 0;
  uint64_t denominator = 1;
};

// The sum of two ratios rounded once to the nearest whole number (halves up),
// so that a time made of two parts in different scales is as exact as one.
// Denominators must lie in [1, 2^63); a sum that does not fit, or a
// denominator outside that range, gives UINT64_MAX.
uint64_t roundedSum(const Ratio& first, const Ratio& second);

// A time in scale `from` expressed in scale `to`. A time scale of 0 or less
// counts as 1, as FFmpeg reads one, so that nothing divides by zero.
uint64_t convertTime(uint64_t time, TimeScale from, TimeScale to, Rounding rounding);

// The time scale that convertTime uses for `scale`.
uint64_t usableTimeScale(TimeScale scale);

}  // namespace qt
