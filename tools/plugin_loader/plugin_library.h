// SPDX-License-Identifier: LGPL-2.1-or-later
// Loads the plug-in library at run time, as a host does (dlopen, or
// LoadLibraryA on Windows), and finds its exports by name.
#pragma once

#include <string>

class PluginLibrary {
 public:
  // Whether unloading takes the library out of the process (a host that
  // reloads it between movies), or leaves it mapped until the process ends.
  enum class Unloading { keepsMapped, unmaps };

  // Loads the library at `path`; check loaded() and error() afterwards.
  explicit PluginLibrary(const std::string& path, Unloading unloading = Unloading::keepsMapped);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // Why loading failed: the system's message; on Windows "error N", N being its error code.
  const std::string& error() const { return error_; }

  // Points `function` at the export `name`, or at null and adds the name to missing().
  template <class Function>
  void resolve(Function& function, const char* name) {
    function = reinterpret_cast<Function>(symbol(name));
    if (!function) missing_ += std::string(" ") + name;
  }
  // The names that resolve did not find, each after a space; empty when it found all.
  const std::string& missing() const { return missing_; }

  // The file the loaded library really is, symbolic links resolved
  // (libqtplugin.so.0.1.0 for libqtplugin.so); empty when nothing is loaded.
  std::string filePath() const;

  // The library beside this program's executable, in ../lib, in the
  // installed prefix's library folder, or else its bare name for the loader's search.
  static std::string defaultPath();
  // Whether the library at `path` is mapped into this process now.
  static bool isMapped(const std::string& path);

 private:
  void* symbol(const char* name) const;

  void* handle_ = nullptr;
  std::string error_;
  std::string missing_;
};
