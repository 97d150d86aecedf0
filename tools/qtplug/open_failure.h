// SPDX-License-Identifier: LGPL-2.1-or-later
// Why a movie cannot be read, said the way scripts expect it of a tool:
// "missing.mov: No such file or directory", "x.mov: not a movie (no 'moov')".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/qtplug/library_messages.h"

// The system's reason when the file cannot be read; "not a movie (no 'moov')"
// when none of its top-level atoms is a movie resource; else that the library
// could not open it.
std::string whyNotOpened(const std::string& path);

// Runs `init`, a reader family's init of `path`, with the library's messages
// on standard error, and says there why it failed. Whether the movie is open.
template <class Init>
bool openMovie(const std::string& path, Init init) {
  int32_t result = 0;
  {
    const LibraryMessages messages(path);
    result = init();
  }
  if (result != 0) std::fprintf(stderr, "%s: %s\n", path.c_str(), whyNotOpened(path).c_str());
  return result == 0;
}
