// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/plugin_loader/plugin_library.h"

#include <filesystem>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

namespace {

#ifdef _WIN32
constexpr const char* kLibraryName = "qtplugin.dll";
constexpr const char* kInstalledName = kLibraryName;

std::string executablePath() {
  char buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  return std::string(buffer, length);
}
#else
constexpr const char* kLibraryName = "libqtplugin.so";
// What a host loads: the name with the interface's major version, which the
// runtime package installs without the development link.
constexpr const char* kInstalledName = QTPLUGIN_LIBRARY_SONAME;

std::string executablePath() {
  std::error_code error;
  // A failed read gives an empty path, and defaultPath then starts from the bare library name.
  return std::filesystem::read_symlink("/proc/self/exe", error).string();
}
#endif

}  // namespace

#ifdef _WIN32

PluginLibrary::PluginLibrary(const std::string& path, Unloading) : handle_(LoadLibraryA(path.c_str())) {
  if (!handle_) error_ = "error " + std::to_string(GetLastError());
}

bool PluginLibrary::isMapped(const std::string& path) { return GetModuleHandleA(path.c_str()) != nullptr; }

PluginLibrary::~PluginLibrary() {
  if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}

void* PluginLibrary::symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::string PluginLibrary::filePath() const {
  if (!handle_) return {};
  char buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameA(static_cast<HMODULE>(handle_), buffer, MAX_PATH);
  return std::string(buffer, length);
}

#else

// RTLD_NODELETE by default: some of the Linux FFmpeg's own dependencies
// (libgomp, pixman) keep allocations from their start-up that LeakSanitizer
// reports as leaks once they are unloaded.
PluginLibrary::PluginLibrary(const std::string& path, Unloading unloading)
    : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | (unloading == Unloading::unmaps ? 0 : RTLD_NODELETE))) {
  if (!handle_) error_ = dlerror();
}

bool PluginLibrary::isMapped(const std::string& path) {
  // RTLD_NOLOAD yields a handle only if the library is already mapped, but still adds a reference,
  // which dlclose must drop again.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

PluginLibrary::~PluginLibrary() {
  if (handle_) dlclose(handle_);
}

// Needs a loaded library: glibc takes a null handle as RTLD_DEFAULT and would search the program's
// global symbols instead.
void* PluginLibrary::symbol(const char* name) const { return dlsym(handle_, name); }

std::string PluginLibrary::filePath() const {
  link_map* library = nullptr;
  if (!handle_ || dlinfo(handle_, RTLD_DI_LINKMAP, &library) != 0 || !library) return {};
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(library->l_name, error);
  // If the path cannot be resolved, the loader's own name for the library is returned.
  return error ? std::string(library->l_name) : real.string();
}

#endif

std::string PluginLibrary::defaultPath() {
  // Beside qtplug (the build tree, the Windows package), in ../lib (a prefix
  // moved whole), where the installed prefix put it (the multiarch folder of
  // a Debian package); else the name alone, which the loader looks for in
  // its own search path (LD_LIBRARY_PATH, the system's folders; on Windows
  // the folders of PATH).
  const std::filesystem::path folder = std::filesystem::path(executablePath()).parent_path();
  std::vector<std::filesystem::path> candidates = {folder / kLibraryName, folder / ".." / "lib" / kInstalledName};
#ifdef QTPLUGIN_INSTALLED_LIBRARY
  candidates.push_back(folder / QTPLUGIN_INSTALLED_LIBRARY);
#endif
  for (const std::filesystem::path& candidate : candidates) {
    std::error_code error;
    if (std::filesystem::exists(candidate, error)) return candidate.lexically_normal().string();
  }
  return kInstalledName;
}
