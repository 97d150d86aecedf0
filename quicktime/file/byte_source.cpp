#include "quicktime/file/byte_source.h"

#include <cstring>
#include <limits>

#include "quicktime/core/result_codes.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool MemorySource::readAt(uint64_t offset, void* destination, size_t count) const {
  if (offset > bytes_.size() || count > bytes_.size() - offset)
    return false;
  if (count > 0)
    std::memcpy(destination, bytes_.data() + offset, count);
  return true;
}

#ifdef _WIN32

namespace {

OSErr errorFromSystem(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return fnfErr;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return permErr;
    default:
      return ioErr;
  }
}

}  // namespace

std::unique_ptr<FileSource> FileSource::open(const char* path, Access access, OSErr& error) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES)
    error = errorFromSystem(GetLastError());
  else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    error = notAFileErr;
  else if (access == Access::readWrite && (attributes & FILE_ATTRIBUTE_READONLY))
    error = permErr;
  else
    error = noErr;
  if (error != noErr)
    return nullptr;
  const DWORD desired = GENERIC_READ | (access == Access::readWrite ? GENERIC_WRITE : 0);
  HANDLE handle = CreateFileA(path, desired, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = errorFromSystem(GetLastError());
    return nullptr;
  }
  LARGE_INTEGER size;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
    CloseHandle(handle);
    error = notAFileErr;
    return nullptr;
  }
  return std::unique_ptr<FileSource>(
      new FileSource(reinterpret_cast<intptr_t>(handle), uint64_t(size.QuadPart), access));
}

FileSource::~FileSource() { CloseHandle(reinterpret_cast<HANDLE>(descriptor_)); }

bool FileSource::readAt(uint64_t offset, void* destination, size_t count) const {
  auto* out = static_cast<uint8_t*>(destination);
  while (count > 0) {
    OVERLAPPED at{};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    const DWORD chunk = DWORD(count < 0x40000000 ? count : 0x40000000);
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(descriptor_), out, chunk, &got, &at) || got == 0)
      return false;
    out += got;
    offset += got;
    count -= got;
  }
  return true;
}

#else

namespace {

OSErr errorFromErrno(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR:
      return fnfErr;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return permErr;
    case EISDIR:
      return notAFileErr;
    default:
      return ioErr;
  }
}

}  // namespace

std::unique_ptr<FileSource> FileSource::open(const char* path, Access access, OSErr& error) {
  // Checked before opening, so that opening a FIFO cannot block.
  struct stat status;
  if (stat(path, &status) != 0) {
    error = errorFromErrno(errno);
    return nullptr;
  }
  // Root may write any file: a clear owner-write bit refuses writing the way a
  // read-only attribute does on Windows.
  error = !S_ISREG(status.st_mode)                                           ? notAFileErr
          : access == Access::readWrite && (status.st_mode & S_IWUSR) == 0 ? permErr
                                                                            : noErr;
  if (error != noErr)
    return nullptr;
  const int flags = (access == Access::readWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
  const int fd = ::open(path, flags);
  if (fd < 0) {
    error = errorFromErrno(errno);
    return nullptr;
  }
  // The path may have been replaced between the two calls.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    error = notAFileErr;
    return nullptr;
  }
  return std::unique_ptr<FileSource>(new FileSource(fd, uint64_t(status.st_size), access));
}

FileSource::~FileSource() { ::close(int(descriptor_)); }

bool FileSource::readAt(uint64_t offset, void* destination, size_t count) const {
  auto* out = static_cast<uint8_t*>(destination);
  while (count > 0) {
    if (offset > uint64_t(std::numeric_limits<off_t>::max()))
      return false;
    const ssize_t got = pread(int(descriptor_), out, count, off_t(offset));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    out += got;
    offset += uint64_t(got);
    count -= size_t(got);
  }
  return true;
}

#endif
