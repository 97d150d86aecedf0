// SPDX-License-Identifier: LGPL-2.1-or-later
// A file created for writing a movie: written at any offset, and read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "quicktime/core/mac_types.h"

class FileSink {
 public:
  // Creates a regular file at `path`. An existing file is emptied first, so
  // that none of its old bytes can survive into the new one. On failure
  // returns null and sets `error`: fnfErr (a missing folder), permErr (a
  // read-only file or folder; a clear owner-write bit counts even for root, as
  // a read-only attribute does on Windows), notAFileErr (a directory or device)
  // or ioErr.
  static std::unique_ptr<FileSink> create(const char* path, OSErr& error);
  ~FileSink();
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  // Writes all `count` bytes at `offset`: noErr, dskFulErr when the disk or the
  // process's file size limit is reached, ioErr.
  [[nodiscard]] OSErr writeAt(uint64_t offset, const void* data, size_t count);
  // Cuts the file to `size` bytes: noErr, or ioErr.
  [[nodiscard]] OSErr truncate(uint64_t size);
  // Reads exactly `count` bytes at `offset`; false when they are not all there.
  [[nodiscard]] bool readAt(uint64_t offset, void* destination, size_t count) const;
  // Closes the file; the result tells whether its last bytes reached it. Later
  // writes fail with ioErr.
  [[nodiscard]] OSErr close();

 private:
  explicit FileSink(intptr_t descriptor) : descriptor_(descriptor) {}
  intptr_t descriptor_;
  bool open_ = true;
};
