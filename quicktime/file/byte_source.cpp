#include "quicktime/file/byte_source.h"

#include <cstring>

#include "quicktime/core/result_codes.h"
#include "quicktime/file/system_io.h"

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

std::unique_ptr<FileSource> FileSource::open(const char* path, Access access, OSErr& error) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES)
    error = qt::errorFromSystem(GetLastError());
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
    error = qt::errorFromSystem(GetLastError());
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

#else

std::unique_ptr<FileSource> FileSource::open(const char* path, Access access, OSErr& error) {
  // Checked before opening, so that opening a FIFO cannot block.
  struct stat status;
  if (stat(path, &status) != 0) {
    error = qt::errorFromSystem(uint32_t(errno));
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
    error = qt::errorFromSystem(uint32_t(errno));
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

#endif

bool FileSource::readAt(uint64_t offset, void* destination, size_t count) const {
  return qt::readFileAt(descriptor_, offset, destination, count);
}
