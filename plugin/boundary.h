// SPDX-License-Identifier: LGPL-2.1-or-later
// Runs an export's operation so that no exception reaches the host.
#pragma once

#include <cstdint>

template <class Result, class Operation>
Result boundary(Result failure, Operation&& operation) noexcept {
  try {
    return operation();
  } catch (...) {
    return failure;
  }
}

template <class Operation>
int32_t boundary(Operation&& operation) noexcept {
  return boundary<int32_t>(-1, operation);
}
