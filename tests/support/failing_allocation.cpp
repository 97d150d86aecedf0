// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tests/support/failing_allocation.h"

#include <cstdlib>
#include <new>

namespace {

// Allocations left before the one that fails; negative while disarmed.
long allocationsBeforeFailure = -1;
bool failed = false;

bool failsNow() {
  if (allocationsBeforeFailure < 0) return false;
  if (allocationsBeforeFailure-- > 0) return false;
  failed = true;  // only this one fails; the allocations after it succeed
  return true;
}

void* allocate(std::size_t size) {
  if (failsNow()) throw std::bad_alloc();
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}

void* allocateOrNull(std::size_t size) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

namespace failing {

void failAllocation(long n) {
  failed = false;
  allocationsBeforeFailure = n - 1;
}

long pause() {
  const long left = allocationsBeforeFailure < 0 ? 0 : allocationsBeforeFailure + 1;
  allocationsBeforeFailure = -1;
  return left;
}

bool failureMade() { return failed; }

}  // namespace failing

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
