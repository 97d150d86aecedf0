// What the small host needs from the system: loading the plug-in library at
// run time, and writing to standard output past the C runtime's buffer.
#pragma once

#include <string>

class HostLibrary {
 public:
  explicit HostLibrary(const std::string& path);
  ~HostLibrary();
  HostLibrary(const HostLibrary&) = delete;
  HostLibrary& operator=(const HostLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // Why loading failed; on Windows "error N", N being the system's error code.
  const std::string& error() const { return error_; }
  // The address of an export, or null.
  void* symbol(const char* name) const;

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// Writes `text` at once: the way a host's own output reaches the file when the
// host does not share the library's C runtime.
void writeUnbuffered(const std::string& text);
