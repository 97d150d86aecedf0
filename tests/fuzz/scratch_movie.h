// SPDX-License-Identifier: LGPL-2.1-or-later
// The readers open movies by path: one scratch file per fuzzing process,
// rewritten for each input and removed at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace fuzzing {

struct ScratchFile {
  std::string path =
      (std::filesystem::temp_directory_path() / ("qtplugin-fuzz-" + std::to_string(getpid()) + ".mov")).string();
  ~ScratchFile() { std::remove(path.c_str()); }
};

inline const std::string& scratchPath() {
  static const ScratchFile file;
  return file.path;
}

// Writes `size` bytes as the scratch movie; false when that fails.
inline bool writeScratch(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(scratchPath().c_str(), "wb");
  if (!file) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

}  // namespace fuzzing
