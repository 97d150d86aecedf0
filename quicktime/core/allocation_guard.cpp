// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/core/allocation_guard.h"

#include <atomic>

namespace qt {
namespace {

// Relaxed order is enough, as the count is a lone atomic tally that publishes no other data.
std::atomic<uint64_t> failures{0};

}  // namespace

uint64_t allocationFailures() { return failures.load(std::memory_order_relaxed); }

void countAllocationFailure() { failures.fetch_add(1, std::memory_order_relaxed); }

}  // namespace qt
