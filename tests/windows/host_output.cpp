// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tests/windows/host_output.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

void writeUnbuffered(const std::string& text) {
  DWORD written = 0;
  // WriteFile needs somewhere to put the count when no overlapped structure is given, though
  // nothing reads it.
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), DWORD(text.size()), &written, nullptr);
}

#else
#include <unistd.h>

void writeUnbuffered(const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    // write() may take only part of the text, so each round continues after `done`.
    const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n <= 0)
      return;
    done += size_t(n);
  }
}

#endif
