// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/qtplug/open_failure.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

uint64_t big(const unsigned char* p, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
  return value;
}

// Whether one of the file's top-level atoms is 'moov' (a fragmented movie has one too).
bool hasMovieAtom(std::ifstream& file) {
  const auto end = file.seekg(0, std::ios::end).tellg();
  std::streamoff at = 0;
  for (int atoms = 0; atoms < 100000 && at + 8 <= end; ++atoms) {
    unsigned char header[16];
    if (!file.seekg(at).read(reinterpret_cast<char*>(header), 8)) return false;
    if (std::memcmp(header + 4, "moov", 4) == 0) return true;
    uint64_t size = big(header, 4);
    if (size == 1 && file.read(reinterpret_cast<char*>(header + 8), 8)) size = big(header + 8, 8);
    if (size == 0 || size < 8 || size > uint64_t(end - at)) return false;
    at += std::streamoff(size);
  }
  return false;
}

}  // namespace

std::string whyNotOpened(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return std::strerror(EISDIR);
  errno = 0;
  std::FILE* probe = std::fopen(path.c_str(), "rb");
  if (!probe) return std::strerror(errno ? errno : ENOENT);
  std::fclose(probe);
  std::ifstream file(path, std::ios::binary);
  if (!hasMovieAtom(file)) return "not a movie (no 'moov')";
  return "the library cannot open this movie";
}
