// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/file/byte_source.h"

#include <cstring>

#include "quicktime/core/result_codes.h"
#include "quicktime/file/system_io.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cerrno>
#include <sys/stat.h>
#endif

bool MemorySource::readAt(uint64_t offset, void* destination, size_t count) const {
  if (offset > bytes_.size() || count > bytes_.size() - offset)
    return false;
  if (count > 0)
    std::memcpy(destination, bytes_.data() + offset, count);
  return true;
}

namespace {

#ifdef _WIN32

// Why the file at `path` cannot be opened so, or noErr.
OSErr refusal(const char* path, FileSource::Access access) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return qt::errorFromSystem(GetLastError());
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return notAFileErr;
  if (access == FileSource::Access::readWrite && (attributes & FILE_ATTRIBUTE_READONLY)) return permErr;
  return noErr;
}

#else

// Why the file at `path` cannot be opened so, or noErr. Checked before
// opening, so that opening a FIFO cannot block. Root may write any file: a
// clear owner-write bit refuses writing the way a read-only attribute does on
// Windows.
OSErr refusal(const char* path, FileSource::Access access) {
  struct stat status;
  if (stat(path, &status) != 0) return qt::errorFromSystem(uint32_t(errno));
  if (!S_ISREG(status.st_mode)) return notAFileErr;
  if (access == FileSource::Access::readWrite && (status.st_mode & S_IWUSR) == 0) return permErr;
  return noErr;
}

#endif

}  // namespace

std::unique_ptr<FileSource> FileSource::open(const char* path, Access access, OSErr& error) {
  error = refusal(path, access);
  if (error != noErr) return nullptr;
  uint64_t size = 0;
  const intptr_t descriptor = qt::openRegularFile(
      path, access == Access::readWrite ? qt::FileOpening::readWrite : qt::FileOpening::read, size, error);
  if (descriptor == qt::kNoFile) return nullptr;
  return std::unique_ptr<FileSource>(new FileSource(descriptor, size, access));
}

FileSource::~FileSource() { (void)qt::closeFile(descriptor_); }

bool FileSource::readAt(uint64_t offset, void* destination, size_t count) const {
  return qt::readFileAt(descriptor_, offset, destination, count);
}
