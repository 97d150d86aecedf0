// SPDX-License-Identifier: LGPL-2.1-or-later
// The halving filter built while one allocation fails, for each allocation in
// turn: the build says so and leaves the filter it was given as it was, so
// that a converter keeping its filter by row width never takes a half-built
// one for a filter of the new width.
#include <gtest/gtest.h>

#include <string>

#include "quicktime/image/bicubic_halving_filter.h"
#include "tests/support/failing_allocation.h"

namespace {

bool sameFilter(const qt::HalvingFilter& a, const qt::HalvingFilter& b) {
  return a.width == b.width && a.taps == b.taps && a.positions == b.positions && a.coefficients == b.coefficients &&
         a.regularBegin == b.regularBegin && a.regularEnd == b.regularEnd && a.offset == b.offset;
}

TEST(HalvingFilter, AFailedBuildLeavesTheFilterAsItWas) {
  qt::HalvingFilter before;
  ASSERT_TRUE(qt::makeHalvingFilter(33, before));
  bool failedSomewhere = false;
  for (long failing = 1;; ++failing) {
    SCOPED_TRACE("allocation " + std::to_string(failing));
    qt::HalvingFilter filter = before;
    failing::failAllocation(failing);
    const bool made = qt::makeHalvingFilter(1920, filter);
    failing::pause();
    if (!failing::failureMade()) {
      EXPECT_TRUE(made);
      break;  // past the build's last allocation
    }
    failedSomewhere = true;
    EXPECT_FALSE(made);
    EXPECT_TRUE(sameFilter(filter, before));
  }
  EXPECT_TRUE(failedSomewhere);
}

}  // namespace
