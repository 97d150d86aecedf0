// SPDX-License-Identifier: LGPL-2.1-or-later
// mulDiv, roundedSum and convertTime: exact 128-bit products, rounding, saturation, unusable time scales.
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "quicktime/core/time_conversion.h"

namespace {

using qt::Rounding;

// Tables of worked cases drive three conversions, each row giving the inputs and the exact result.
// mulDiv scales one value, roundedSum adds two ratios before it rounds, and convertTime moves a
// time from one scale to another. A result too large for 64 bits, or a denominator that cannot be
// used, is expected as kMax, so the returned number alone does not tell these from an exact kMax.
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

TEST(TimeConversionTest, MulDivIsExactAndSaturates) {
  struct Case {
    uint64_t value, numerator, denominator;
    Rounding rounding;
    uint64_t expected;
  };
  // The rows with 1190112520884487201 sit on the edge of saturation: times 31 it is 2^65 - 1, and
  // half of that is 2^64 - 0.5. Rounding down gives kMax as an exact result, while rounding up
  // reaches 2^64 and has to saturate.
  const Case cases[] = {
      {6, 5, 3, Rounding::down, 10},
      {6, 5, 3, Rounding::up, 10},
      {7, 5, 3, Rounding::down, 11},
      {7, 5, 3, Rounding::up, 12},
      {0, 5, 3, Rounding::up, 0},
      // Products past 64 bits.
      {uint64_t(1) << 63, 0xFFFFFFFF, 0xFFFFFFFF, Rounding::down, uint64_t(1) << 63},
      {kMax, kMax, kMax, Rounding::down, kMax},
      {kMax, 0xFFFFFFFF, 0x100000000, Rounding::down, 18446744069414584319u},
      {kMax, 0xFFFFFFFF, 0x100000000, Rounding::up, 18446744069414584320u},
      {(uint64_t(1) << 63) - 1, 2, 1, Rounding::down, kMax - 1},
      // Results past 64 bits, and rounding up past the largest value.
      {uint64_t(1) << 63, 2, 1, Rounding::down, kMax},
      {uint64_t(1) << 32, uint64_t(1) << 32, 1, Rounding::down, kMax},
      {kMax, 5, 3, Rounding::down, kMax},
      {kMax, 2, 1, Rounding::up, kMax},
      {1190112520884487201u, 31, 2, Rounding::down, kMax},
      {1190112520884487201u, 31, 2, Rounding::up, kMax},
      {5, 1, 0, Rounding::down, kMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " * " << c.numerator << " / " << c.denominator);
    EXPECT_EQ(qt::mulDiv(c.value, c.numerator, c.denominator, c.rounding), c.expected);
  }
}

TEST(TimeConversionTest, RoundedSumRoundsOnceToTheNearest) {
  // The largest denominator accepted, since 2^63 is refused in the last row. Two remainders of
  // kLargest - 1 add up to 2^64 - 4, which still fits 64 bits, but adding half a denominator to
  // that for rounding would wrap.
  constexpr uint64_t kLargest = (uint64_t(1) << 63) - 1;
  struct Case {
    qt::Ratio first, second;
    uint64_t expected;
  };
  // An empty second ratio adds nothing. In the row of thirds each ratio is 333333.33, so the sum
  // 666666.67 rounds to 666667.
  const Case cases[] = {
      {{1001, 1000000, 30000}, {}, 33367},             // 33366.67
      {{2002, 1000000, 30000}, {}, 66733},             // 66733.33
      {{1, 1000000, 3}, {1, 1000000, 3}, 666667},      // two roundings would give 666666
      {{1, 1, 2}, {}, 1},                              // halves round up
      {{1, 1, 4}, {1, 1, 4}, 1},
      {{3, 1, 4}, {3, 1, 4}, 2},                       // 1.5
      {{2, 1, 3}, {2, 1, 3}, 1},                       // 1.33
      {{5, 1, 6}, {5, 1, 6}, 2},                       // 1.67
      {{kLargest - 1, 1, kLargest}, {kLargest - 1, 1, kLargest}, 2},  // remainders near 2^63
      {{kMax, 1, 1}, {1, 1, 2}, kMax},                 // the rounding carries past the largest value
      {{kMax, 1, 1}, {1, 1, 1}, kMax},
      {{kMax, kMax, 1}, {}, kMax},
      {{1, 1, 0}, {}, kMax},                           // no denominator
      {{1, 1, uint64_t(1) << 63}, {}, kMax},           // a denominator past the range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first.value << " * " << c.first.numerator << " / " << c.first.denominator
                                    << " + " << c.second.value << " * " << c.second.numerator << " / "
                                    << c.second.denominator);
    EXPECT_EQ(qt::roundedSum(c.first, c.second), c.expected);
  }
}

TEST(TimeConversionTest, ConvertTimeBetweenScales) {
  struct Case {
    uint64_t time;
    TimeScale from, to;
    Rounding rounding;
    uint64_t expected;
  };
  // 88201 * 600 / 44100 is 1200.01, so the two directions differ by one; 1001 * 600 / 30000 is
  // 20.02 and rounds up to 21.
  const Case cases[] = {
      {88201, 44100, 600, Rounding::down, 1200},
      {88201, 44100, 600, Rounding::up, 1201},
      {1001, 30000, 600, Rounding::up, 21},
      {10, 0, 600, Rounding::down, 6000},   // a scale of 0 counts as 1
      {10, 600, 0, Rounding::up, 1},
      {10, -600, 600, Rounding::down, 6000},  // so does a negative one
      {kMax, 1, 2, Rounding::down, kMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.time << " from " << c.from << " to " << c.to);
    EXPECT_EQ(qt::convertTime(c.time, c.from, c.to, c.rounding), c.expected);
  }
}

}  // namespace
