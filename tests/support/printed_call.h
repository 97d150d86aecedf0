// SPDX-License-Identifier: LGPL-2.1-or-later
// A call to an export with what it printed on the standard output, for the
// tests of the messages a host sees.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

struct PrintedCall {
  int32_t result;
  std::string output;
};

template <class Call>
PrintedCall capture(Call call) {
  testing::internal::CaptureStdout();
  const int32_t result = call();
  return {result, testing::internal::GetCapturedStdout()};
}
