// SPDX-License-Identifier: LGPL-2.1-or-later
// Lack of memory inside a toolbox call becomes the call's memFullErr: each
// toolbox entry that allocates runs its body through guardAllocation once, so
// that no allocation failure unwinds past the call that met it.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>

#include "quicktime/core/mac_types.h"
#include "quicktime/core/result_codes.h"

namespace qt {

// How many allocations have failed in this process: work that cannot see the
// result of every call it makes can still tell that memory ran out during it.
uint64_t allocationFailures();
void countAllocationFailure();

// body() → OSErr. A container that cannot grow to the size asked for throws
// length_error rather than bad_alloc; both are lack of memory here.
template <class Body>
OSErr guardAllocation(Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  countAllocationFailure();
  return memFullErr;
}

}  // namespace qt
