#include "quicktime/file/file_sink.h"

#include <new>
#include <string>

#include "quicktime/core/result_codes.h"
#include "quicktime/file/system_io.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cerrno>
#include <sys/stat.h>
#endif

namespace {

#ifdef _WIN32

// Why a file cannot be created at `path`, or noErr.
OSErr refusal(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return noErr;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return notAFileErr;
  if (attributes & FILE_ATTRIBUTE_READONLY) return permErr;
  return noErr;
}

#else

// Root may write anywhere: a clear owner-write bit refuses writing, as a
// read-only attribute does on Windows.
bool ownerMayWrite(const struct stat& status) { return (status.st_mode & S_IWUSR) != 0; }

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Why a file cannot be created at `path`, or noErr. An existing file is
// checked before opening, so that opening a FIFO cannot block.
OSErr refusal(const char* path) {
  struct stat status;
  if (stat(path, &status) == 0)
    return !S_ISREG(status.st_mode) ? notAFileErr : !ownerMayWrite(status) ? permErr : noErr;
  if (errno != ENOENT) return qt::errorFromSystem(uint32_t(errno));
  struct stat folder;
  if (stat(folderOf(path).c_str(), &folder) != 0) return qt::errorFromSystem(uint32_t(errno));
  return !S_ISDIR(folder.st_mode) ? fnfErr : !ownerMayWrite(folder) ? permErr : noErr;
}

#endif

}  // namespace

std::unique_ptr<FileSink> FileSink::create(const char* path, OSErr& error) {
  error = refusal(path);
  if (error != noErr) return nullptr;
  uint64_t size = 0;
  const intptr_t descriptor = qt::openRegularFile(path, qt::FileOpening::create, size, error);
  if (descriptor == qt::kNoFile) return nullptr;
  // Without memory for the sink, the file is closed again rather than left open.
  auto* sink = new (std::nothrow) FileSink(descriptor);
  if (!sink) {
    (void)qt::closeFile(descriptor);
    error = memFullErr;
    return nullptr;
  }
  return std::unique_ptr<FileSink>(sink);
}

FileSink::~FileSink() { (void)close(); }

OSErr FileSink::close() {
  if (!open_) return noErr;
  open_ = false;
  return qt::closeFile(descriptor_);
}

OSErr FileSink::writeAt(uint64_t offset, const void* data, size_t count) {
  return open_ ? qt::writeFileAt(descriptor_, offset, data, count) : ioErr;
}

OSErr FileSink::truncate(uint64_t size) { return open_ ? qt::truncateFile(descriptor_, size) : ioErr; }

bool FileSink::readAt(uint64_t offset, void* destination, size_t count) const {
  return open_ && qt::readFileAt(descriptor_, offset, destination, count);
}
