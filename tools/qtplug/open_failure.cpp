// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/qtplug/open_failure.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tools/qtplug/movie_atoms.h"

// Tests the possible causes in turn, from a directory through an unreadable file to one without a
// movie atom; the first that fits is the answer.
std::string whyNotOpened(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return std::strerror(EISDIR);
  // Cleared so that an older error is not reported.
  errno = 0;
  std::FILE* probe = std::fopen(path.c_str(), "rb");
  if (!probe) return std::strerror(errno ? errno : ENOENT);
  std::fclose(probe);
  if (!hasMovieAtom(path)) return "not a movie (no 'moov')";
  return "the library cannot open this movie";
}
