// Loads the plug-in library at run time, as a host does, and finds its exports.
#pragma once

#include <string>

#include "qtplugin.h"

struct PluginExports {
  decltype(&QT_CODEC_init) codecInit = nullptr;
  decltype(&QT_CODEC_GetAttr) codecGetAttr = nullptr;
  decltype(&QT_CODEC_release) codecRelease = nullptr;
};

class PluginLibrary {
 public:
  // Loads the library at `path`; check loaded() and error() afterwards.
  explicit PluginLibrary(const std::string& path);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr && error_.empty(); }
  const std::string& error() const { return error_; }
  const PluginExports& exports() const { return exports_; }

  // The library beside this program's executable.
  static std::string defaultPath();

 private:
  void* symbol(const char* name);
  template <class Function>
  void resolve(Function& function, const char* name) {
    function = reinterpret_cast<Function>(symbol(name));
  }

  void* handle_ = nullptr;
  std::string error_;
  PluginExports exports_;
};
