// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/core/console.h"

#include <cstdio>

namespace qt {

// fputs adds no newline, so `text` must bring its own.
void printDiagnostic(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

}  // namespace qt
