// SPDX-License-Identifier: LGPL-2.1-or-later
// A program that links this replaces the global operator new: once armed, the
// N-th allocation fails (throws, or gives null to nothrow callers) and the
// others succeed, so that a test can make each allocation of a run fail in
// turn.
#pragma once

namespace failing {

// Makes the `n`-th allocation from now fail (from 1); 0 disarms.
void failAllocation(long n);
// Disarms, giving what failAllocation takes to go on where it stopped (0 once the failure was made).
long pause();
// Whether the armed allocation was reached and failed.
bool failureMade();

}  // namespace failing
