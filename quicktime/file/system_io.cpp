// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/file/system_io.h"

#include "quicktime/core/result_codes.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#endif

namespace qt {

#ifdef _WIN32

// Puts the Windows and POSIX file calls behind one set of functions, defined once per platform,
// with openRegularFile shared by both and built on openDescriptor, regularFileSize and closeFile.
// Reads and writes carry their own offset and loop until the whole count is done, because one
// system call may move fewer bytes. A failed call's code is fetched by lastSystemError and
// translated by errorFromSystem, which has to happen before another system call can replace it.
OSErr errorFromSystem(uint32_t code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return fnfErr;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return permErr;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return dskFulErr;
    default:
      return ioErr;
  }
}

namespace {

uint32_t lastSystemError() { return GetLastError(); }

intptr_t openDescriptor(const char* path, FileOpening how) {
  const bool creates = how == FileOpening::create;
  // Others may write a movie that is being read; one being made is theirs to read only.
  HANDLE handle = CreateFileA(path, GENERIC_READ | (how == FileOpening::read ? 0 : GENERIC_WRITE),
                              FILE_SHARE_READ | (creates ? 0 : FILE_SHARE_WRITE), nullptr,
                              creates ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Mapped to kNoFile so that openRegularFile can test one value on both platforms.
  return handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<intptr_t>(handle);
}

bool regularFileSize(intptr_t descriptor, uint64_t& size) {
  const auto handle = reinterpret_cast<HANDLE>(descriptor);
  LARGE_INTEGER length;
  // Pipes and consoles can be opened by path too, so the handle's type is tested before its size
  // is asked for.
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &length)) return false;
  size = uint64_t(length.QuadPart);
  return true;
}

}  // namespace

OSErr closeFile(intptr_t descriptor) {
  return CloseHandle(reinterpret_cast<HANDLE>(descriptor)) ? noErr : errorFromSystem(lastSystemError());
}

bool readFileAt(intptr_t descriptor, uint64_t offset, void* destination, size_t count) {
  auto* out = static_cast<uint8_t*>(destination);
  while (count > 0) {
    OVERLAPPED at{};
    // The offset is split into 32-bit halves: 0x123456789 becomes Offset 0x23456789 and OffsetHigh
    // 1.
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    // ReadFile takes a 32-bit count, so larger requests go in pieces of at most 1 GiB.
    const DWORD chunk = DWORD(count < 0x40000000 ? count : 0x40000000);
    DWORD got = 0;
    // Getting nothing means the file ended before `count` was met; going round again would never
    // finish. The destination may already be partly filled by then.
    if (!ReadFile(reinterpret_cast<HANDLE>(descriptor), out, chunk, &got, &at) || got == 0) return false;
    out += got;
    offset += got;
    count -= got;
  }
  return true;
}

OSErr writeFileAt(intptr_t descriptor, uint64_t offset, const void* data, size_t count) {
  const auto* in = static_cast<const uint8_t*>(data);
  while (count > 0) {
    OVERLAPPED at{};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    const DWORD chunk = DWORD(count < 0x40000000 ? count : 0x40000000);
    DWORD put = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(descriptor), in, chunk, &put, &at))
      return errorFromSystem(lastSystemError());
    // A write that makes no progress and reports no error is treated as a full disk, which also
    // ends the loop.
    if (put == 0) return dskFulErr;
    in += put;
    offset += put;
    count -= put;
  }
  return noErr;
}

OSErr truncateFile(intptr_t descriptor, uint64_t size) {
  const auto handle = reinterpret_cast<HANDLE>(descriptor);
  LARGE_INTEGER end;
  end.QuadPart = LONGLONG(size);
  // SetEndOfFile cuts at the file pointer, so the pointer has to be moved first. Reads and writes
  // here are not disturbed, as they give their own offsets.
  return SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) && SetEndOfFile(handle) ? noErr
                                                                                   : errorFromSystem(lastSystemError());
}

#else

OSErr errorFromSystem(uint32_t code) {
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
    case ENOSPC:
    // A file size limit or a quota stops a file from growing just as a full disk does.
    case EFBIG:
    case EDQUOT:
      return dskFulErr;
    default:
      return ioErr;
  }
}

namespace {

uint32_t lastSystemError() { return uint32_t(errno); }

intptr_t openDescriptor(const char* path, FileOpening how) {
  const int flags = how == FileOpening::read        ? O_RDONLY
                    : how == FileOpening::readWrite ? O_RDWR
                                                    : O_RDWR | O_CREAT | O_TRUNC;
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; regularFileSize then
  // turns the FIFO away. O_CLOEXEC keeps the descriptor out of programs started by exec, and the
  // umask narrows 0666.
  const int fd = ::open(path, flags | O_CLOEXEC | O_NONBLOCK, 0666);
  return fd < 0 ? kNoFile : fd;
}

bool regularFileSize(intptr_t descriptor, uint64_t& size) {
  struct stat status;
  // A directory opens for reading without an error, so the type has to be tested here.
  if (fstat(int(descriptor), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  size = uint64_t(status.st_size);
  return true;
}

}  // namespace

OSErr closeFile(intptr_t descriptor) {
  return ::close(int(descriptor)) == 0 ? noErr : errorFromSystem(lastSystemError());
}

bool readFileAt(intptr_t descriptor, uint64_t offset, void* destination, size_t count) {
  auto* out = static_cast<uint8_t*>(destination);
  while (count > 0) {
    // off_t is signed, so a larger offset could turn negative in the cast below. The test is
    // inside the loop because the offset grows with each pass.
    if (offset > uint64_t(std::numeric_limits<off_t>::max())) return false;
    const ssize_t got = pread(int(descriptor), out, count, off_t(offset));
    // A signal arrived before any byte was read; nothing has advanced, so the same read is
    // repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    offset += uint64_t(got);
    count -= size_t(got);
  }
  return true;
}

OSErr writeFileAt(intptr_t descriptor, uint64_t offset, const void* data, size_t count) {
  const auto* in = static_cast<const uint8_t*>(data);
  while (count > 0) {
    // An offset that off_t cannot hold gives the same result as EFBIG does in errorFromSystem.
    if (offset > uint64_t(std::numeric_limits<off_t>::max())) return dskFulErr;
    const ssize_t put = pwrite(int(descriptor), in, count, off_t(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errorFromSystem(lastSystemError());
    if (put == 0) return dskFulErr;
    in += put;
    offset += uint64_t(put);
    count -= size_t(put);
  }
  return noErr;
}

OSErr truncateFile(intptr_t descriptor, uint64_t size) {
  // No system call has failed at this point, so there is no errno to translate.
  if (size > uint64_t(std::numeric_limits<off_t>::max())) return paramErr;
  while (ftruncate(int(descriptor), off_t(size)) != 0)
    if (errno != EINTR) return errorFromSystem(lastSystemError());
  return noErr;
}

#endif

intptr_t openRegularFile(const char* path, FileOpening how, uint64_t& size, OSErr& error) {
  const intptr_t descriptor = openDescriptor(path, how);
  if (descriptor == kNoFile) {
    error = errorFromSystem(lastSystemError());
    return kNoFile;
  }
  if (!regularFileSize(descriptor, size)) {
    (void)closeFile(descriptor);
    // Set whatever made regularFileSize fail, even a failed size query, so an error from closing
    // cannot show through.
    error = notAFileErr;
    return kNoFile;
  }
  error = noErr;
  return descriptor;
}

}  // namespace qt
