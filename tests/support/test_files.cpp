#include "tests/support/test_files.h"

#include <cstdlib>
#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace testfiles {
namespace {

std::string fromEnvironment(const char* variable) {
  const char* value = std::getenv(variable);
  return value ? value : "";
}

struct ScratchDirectory {
  fs::path path;
  ScratchDirectory() {
    auto base = fs::temp_directory_path() / ("qtplugin-test-" + std::to_string(getpid()));
    fs::create_directories(base);
    path = base;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

}  // namespace

std::string movie(const std::string& name) { return fromEnvironment("QTPLUGIN_TEST_MOVIES") + "/" + name; }

std::string corpus(const std::string& name) {
  const fs::path path = fs::path(fromEnvironment("QTPLUGIN_CORPUS")) / name;
  return fs::exists(path) ? path.string() : std::string();
}

std::string fixture(const std::string& name) { return fromEnvironment("QTPLUGIN_FIXTURES") + "/" + name; }

std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string scratchDirectory() {
  static ScratchDirectory directory;
  return directory.path.string();
}

std::string writeScratchFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = scratchDirectory() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

}  // namespace testfiles
