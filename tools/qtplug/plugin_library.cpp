#include "tools/qtplug/plugin_library.h"

#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#ifdef _WIN32
constexpr const char* kLibraryName = "qtplugin.dll";

std::string executablePath() {
  char buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  return std::string(buffer, length);
}
#else
constexpr const char* kLibraryName = "libqtplugin.so";

std::string executablePath() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).string();
}
#endif

}  // namespace

PluginLibrary::PluginLibrary(const std::string& path) {
#ifdef _WIN32
  handle_ = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
  if (!handle_) error_ = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
#else
  // RTLD_NODELETE: some of the Linux FFmpeg's own dependencies (libgomp, pixman)
  // keep allocations from their start-up that LeakSanitizer reports as leaks
  // once they are unloaded.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle_) error_ = dlerror();
#endif
  if (!handle_) return;
  resolve(exports_.codecInit, "QT_CODEC_init");
  resolve(exports_.codecGetAttr, "QT_CODEC_GetAttr");
  resolve(exports_.codecRelease, "QT_CODEC_release");
}

PluginLibrary::~PluginLibrary() {
  if (!handle_) return;
#ifdef _WIN32
  FreeLibrary(reinterpret_cast<HMODULE>(handle_));
#else
  dlclose(handle_);
#endif
}

void* PluginLibrary::symbol(const char* name) {
#ifdef _WIN32
  void* address = reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
#else
  void* address = dlsym(handle_, name);
#endif
  if (!address && error_.empty()) error_ = std::string("the library does not export ") + name;
  return address;
}

std::string PluginLibrary::defaultPath() {
  // In the build tree and in the Windows package the library lies beside
  // qtplug; an installed qtplug finds it in the library folder of its prefix.
  const std::filesystem::path folder = std::filesystem::path(executablePath()).parent_path();
  std::filesystem::path path = folder / kLibraryName;
#ifdef QTPLUGIN_INSTALLED_LIBRARY
  std::error_code error;
  if (!std::filesystem::exists(path, error)) path = (folder / QTPLUGIN_INSTALLED_LIBRARY).lexically_normal();
#endif
  return path.string();
}
