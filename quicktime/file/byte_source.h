// SPDX-License-Identifier: LGPL-2.1-or-later
// Random-access bytes of a movie file: the file itself, or memory (tests, fuzzing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "quicktime/core/mac_types.h"

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const = 0;
  // Reads exactly `count` bytes at `offset`; false when they are not all there.
  [[nodiscard]] virtual bool readAt(uint64_t offset, void* destination, size_t count) const = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return bytes_.size(); }
  [[nodiscard]] bool readAt(uint64_t offset, void* destination, size_t count) const override;

 private:
  std::vector<uint8_t> bytes_;
};

// A file opened for reading, or for reading and writing.
class FileSource final : public ByteSource {
 public:
  enum class Access { read, readWrite };
  // Opens a regular file; on failure returns null and sets `error`
  // (fnfErr, notAFileErr, permErr, ioErr).
  static std::unique_ptr<FileSource> open(const char* path, Access access, OSErr& error);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  uint64_t size() const override { return size_; }
  [[nodiscard]] bool readAt(uint64_t offset, void* destination, size_t count) const override;
  Access access() const { return access_; }

 private:
  FileSource(intptr_t descriptor, uint64_t size, Access access)
      : descriptor_(descriptor), size_(size), access_(access) {}
  intptr_t descriptor_;
  uint64_t size_;
  Access access_;
};
