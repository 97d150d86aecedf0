/*
 * Implements library loading and direct output twice, with the Win32 calls and with dlopen and
 * write. A HostLibrary owns its handle from constructor to destructor.
 */
#include "tests/windows/host_system.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

HostLibrary::HostLibrary(const std::string& path) : handle_(LoadLibraryA(path.c_str())) {
  // The error code is read at once, before another system call can replace it.
  if (!handle_)
    error_ = "error " + std::to_string(GetLastError());
}

HostLibrary::~HostLibrary() {
  if (handle_)
    FreeLibrary(static_cast<HMODULE>(handle_));
}

void* HostLibrary::symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void writeUnbuffered(const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), DWORD(text.size()), &written, nullptr);
}

#else
#include <dlfcn.h>
#include <unistd.h>

// RTLD_NODELETE: some of the Linux FFmpeg's own dependencies (libgomp, pixman)
// keep allocations from their start-up that LeakSanitizer reports as leaks
// once they are unloaded.
HostLibrary::HostLibrary(const std::string& path)
    : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
  if (!handle_)
    error_ = dlerror();
}

HostLibrary::~HostLibrary() {
  if (handle_)
    dlclose(handle_);
}

// Needs loaded() to be true: glibc takes a null handle as its default search scope, not as a
// failure.
void* HostLibrary::symbol(const char* name) const { return dlsym(handle_, name); }

void writeUnbuffered(const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    // write() may take only part of the text, so the next round continues from done; an error
    // drops the rest.
    const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n <= 0)
      return;
    done += size_t(n);
  }
}

#endif
