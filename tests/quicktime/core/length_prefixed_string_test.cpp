// SPDX-License-Identifier: LGPL-2.1-or-later
// Copies between C strings and length-prefixed strings.
#include <algorithm>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "quicktime/core/length_prefixed_string.h"

namespace {

// Covers both copying directions: a C string becomes a count byte followed by at most 255
// characters, and the counted form becomes a NUL-terminated string again.
TEST(StringConversionTest, CToLengthPrefixedKeepsAtMost255Characters) {
  const std::string longest(255, 'a');
  const std::string tooLong = std::string(255, 'b') + std::string(45, 'c');
  for (const std::string& text : {std::string(), std::string("movie.mov"), longest, tooLong}) {
    const LengthPrefixedString copy = copyToLengthPrefixed(text.c_str());
    ASSERT_NE(copy, nullptr);
    const size_t count = std::min<size_t>(text.size(), 255);
    EXPECT_EQ(copy.get()[0], count);
    EXPECT_EQ(std::memcmp(copy.get() + 1, text.data(), count), 0);
  }
}

TEST(StringConversionTest, LengthPrefixedToCCopiesTheCountedBytes) {
  const unsigned char empty[] = {0};
  // The 'x' lies past the count of 3 and must not reach the copy.
  const unsigned char name[] = {3, 'a', 'b', 'c', 'x'};
  const unsigned char withNul[] = {3, 'a', 0, 'b'};
  EXPECT_STREQ(copyToCString(empty).get(), "");
  EXPECT_STREQ(copyToCString(name).get(), "abc");
  const CString cut = copyToCString(withNul);
  EXPECT_STREQ(cut.get(), "a");
  // EXPECT_STREQ stops at the embedded NUL, so comparing 4 bytes shows that 'b' and the terminator
  // were copied too.
  EXPECT_EQ(std::memcmp(cut.get(), "a\0b", 4), 0);
}

}  // namespace
