#include "quicktime/file/file_sink.h"

#include <string>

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

#ifdef _WIN32

std::unique_ptr<FileSink> FileSink::create(const char* path, OSErr& error) {
  const DWORD attributes = GetFileAttributesA(path);
  error = attributes == INVALID_FILE_ATTRIBUTES                                  ? noErr
          : (attributes & FILE_ATTRIBUTE_DIRECTORY) ? notAFileErr
          : (attributes & FILE_ATTRIBUTE_READONLY)  ? permErr
                                                    : noErr;
  if (error != noErr) return nullptr;
  HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = qt::errorFromSystem(GetLastError());
    return nullptr;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    error = notAFileErr;
    return nullptr;
  }
  return std::unique_ptr<FileSink>(new FileSink(reinterpret_cast<intptr_t>(handle)));
}

FileSink::~FileSink() { (void)close(); }



OSErr FileSink::close() {
  if (!open_) return noErr;
  open_ = false;
  return CloseHandle(reinterpret_cast<HANDLE>(descriptor_)) ? noErr : ioErr;
}

#else

namespace {

// Root may write anywhere: a clear owner-write bit refuses writing, as a
// read-only attribute does on Windows.
bool ownerMayWrite(const struct stat& status) { return (status.st_mode & S_IWUSR) != 0; }

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::unique_ptr<FileSink> FileSink::create(const char* path, OSErr& error) {
  struct stat status;
  if (stat(path, &status) == 0) {
    // Checked before opening, so that opening a FIFO cannot block.
    error = !S_ISREG(status.st_mode) ? notAFileErr : !ownerMayWrite(status) ? permErr : noErr;
  } else if (errno != ENOENT) {
    error = qt::errorFromSystem(uint32_t(errno));
  } else {
    struct stat folder;
    const std::string parent = folderOf(path);
    error = stat(parent.c_str(), &folder) != 0 ? qt::errorFromSystem(uint32_t(errno))
            : !S_ISDIR(folder.st_mode)          ? fnfErr
            : !ownerMayWrite(folder)            ? permErr
                                                : noErr;
  }
  if (error != noErr) return nullptr;
  const int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) {
    error = qt::errorFromSystem(uint32_t(errno));
    return nullptr;
  }
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    error = notAFileErr;
    return nullptr;
  }
  return std::unique_ptr<FileSink>(new FileSink(fd));
}

FileSink::~FileSink() { (void)close(); }



OSErr FileSink::close() {
  if (!open_) return noErr;
  open_ = false;
  return ::close(int(descriptor_)) == 0 ? noErr : qt::errorFromSystem(uint32_t(errno));
}

#endif

OSErr FileSink::writeAt(uint64_t offset, const void* data, size_t count) {
  return open_ ? qt::writeFileAt(descriptor_, offset, data, count) : ioErr;
}

bool FileSink::readAt(uint64_t offset, void* destination, size_t count) const {
  return open_ && qt::readFileAt(descriptor_, offset, destination, count);
}
