// SPDX-License-Identifier: LGPL-2.1-or-later
// The library's one-line diagnostics on the host's standard output.
#pragma once

namespace qt {

// Prints `text` as it stands and flushes, so that the lines keep their order
// even when the host's own output goes through another C runtime.
void printDiagnostic(const char* text);

}  // namespace qt
