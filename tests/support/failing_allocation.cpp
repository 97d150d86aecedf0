// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tests/support/failing_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Allocations left before the one that fails; negative while disarmed.
// Atomic: the library's own threads allocate too, and exactly one of all the
// allocations counted fails.
std::atomic<long> allocationsBeforeFailure{-1};
std::atomic<bool> failed{false};

bool failsNow() {
  long left = allocationsBeforeFailure.load();
  while (left >= 0 && !allocationsBeforeFailure.compare_exchange_weak(left, left - 1)) {
  }
  if (left != 0) return false;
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
  const long left = allocationsBeforeFailure.exchange(-1);
  return left < 0 ? 0 : left + 1;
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
