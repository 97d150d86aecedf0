/*
 * Writes the text without adding a newline, then flushes stdout.
 */
#include "quicktime/core/console.h"

#include <cstdio>

namespace qt {

void printDiagnostic(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

}  // namespace qt
